#include "core/directories/LoadConfig.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

inline constexpr int kLoadConfigDirectory = 10;

// A field's width: fixed, or the pointer's (4 bytes on PE32, 8 on PE32+).
enum class Width { W2, W4, Ptr };

struct FieldDef {
    const char* name;
    Width width;
    const char* description;
};

// The documented order of the PE32 layout. Our choice: the members of the
// CodeIntegrity structure are rows of their own, named "CodeIntegrity.Member". PE32+ swaps ProcessHeapFlags and
// ProcessAffinityMask (see layoutOf).
constexpr FieldDef kFields[] = {
    {"Size", Width::W4, "结构的大小（字节）"},
    {"TimeDateStamp", Width::W4, "时间戳"},
    {"MajorVersion", Width::W2, "主版本号"},
    {"MinorVersion", Width::W2, "次版本号"},
    {"GlobalFlagsClear", Width::W4, "载入时要清除的全局标志"},
    {"GlobalFlagsSet", Width::W4, "载入时要设置的全局标志"},
    {"CriticalSectionDefaultTimeout", Width::W4, "临界区的默认超时（毫秒）"},
    {"DeCommitFreeBlockThreshold", Width::Ptr, "空闲块被释放（解除提交）前的最小大小"},
    {"DeCommitTotalFreeThreshold", Width::Ptr, "空闲内存被释放（解除提交）前的最小总量"},
    {"LockPrefixTable", Width::Ptr, "LOCK 前缀指令地址表的 VA（仅 x86）"},
    {"MaximumAllocationSize", Width::Ptr, "最大分配大小"},
    {"VirtualMemoryThreshold", Width::Ptr, "最大虚拟内存大小"},
    {"ProcessHeapFlags", Width::W4, "进程堆标志"},
    {"ProcessAffinityMask", Width::Ptr, "进程亲和掩码"},
    {"CSDVersion", Width::W2, "服务包版本"},
    {"DependentLoadFlags", Width::W2, "依赖 DLL 的默认载入标志"},
    {"EditList", Width::Ptr, "保留，供系统使用"},
    {"SecurityCookie", Width::Ptr, "安全 Cookie 的 VA（/GS）"},
    {"SEHandlerTable", Width::Ptr, "SafeSEH 处理程序表的 VA（仅 x86）"},
    {"SEHandlerCount", Width::Ptr, "SafeSEH 处理程序的个数"},
    {"GuardCFCheckFunctionPointer", Width::Ptr, "CFG 检查函数指针的 VA"},
    {"GuardCFDispatchFunctionPointer", Width::Ptr, "CFG 分派函数指针的 VA"},
    {"GuardCFFunctionTable", Width::Ptr, "CFG 函数表的 VA"},
    {"GuardCFFunctionCount", Width::Ptr, "CFG 函数表的项数"},
    {"GuardFlags", Width::W4, "CFG 标志"},
    {"CodeIntegrity.Flags", Width::W2, "代码完整性：标志"},
    {"CodeIntegrity.Catalog", Width::W2, "代码完整性：编录（0xFFFF 表示无）"},
    {"CodeIntegrity.CatalogOffset", Width::W4, "代码完整性：编录中的偏移"},
    {"CodeIntegrity.Reserved", Width::W4, "代码完整性：保留"},
    {"GuardAddressTakenIatEntryTable", Width::Ptr, "取过地址的 IAT 项表的 VA"},
    {"GuardAddressTakenIatEntryCount", Width::Ptr, "取过地址的 IAT 项的个数"},
    {"GuardLongJumpTargetTable", Width::Ptr, "longjmp 目标表的 VA"},
    {"GuardLongJumpTargetCount", Width::Ptr, "longjmp 目标的个数"},
    {"DynamicValueRelocTable", Width::Ptr, "动态值重定位表的 VA"},
    {"CHPEMetadataPointer", Width::Ptr, "CHPE 元数据的 VA"},
    {"GuardRFFailureRoutine", Width::Ptr, "RFG 失败例程的 VA"},
    {"GuardRFFailureRoutineFunctionPointer", Width::Ptr, "RFG 失败例程函数指针的 VA"},
    {"DynamicValueRelocTableOffset", Width::W4, "动态值重定位表在其节内的偏移"},
    {"DynamicValueRelocTableSection", Width::W2, "动态值重定位表所在节的序号（从 1 起）"},
    {"Reserved2", Width::W2, "保留"},
    {"GuardRFVerifyStackPointerFunctionPointer", Width::Ptr, "RFG 栈指针校验函数指针的 VA"},
    {"HotPatchTableOffset", Width::W4, "热补丁表的偏移"},
    {"Reserved3", Width::W4, "保留"},
    {"EnclaveConfigurationPointer", Width::Ptr, "飞地配置的 VA"},
    {"VolatileMetadataPointer", Width::Ptr, "易变元数据的 VA"},
    {"GuardEHContinuationTable", Width::Ptr, "EH 续点表的 VA"},
    {"GuardEHContinuationCount", Width::Ptr, "EH 续点的个数"},
    {"GuardXFGCheckFunctionPointer", Width::Ptr, "XFG 检查函数指针的 VA"},
    {"GuardXFGDispatchFunctionPointer", Width::Ptr, "XFG 分派函数指针的 VA"},
    {"GuardXFGTableDispatchFunctionPointer", Width::Ptr, "XFG 表分派函数指针的 VA"},
    {"CastGuardOsDeterminedFailureMode", Width::Ptr, "CastGuard 由系统决定的失败方式的 VA"},
    {"GuardMemcpyFunctionPointer", Width::Ptr, "Guard memcpy 函数指针的 VA"},
};
constexpr std::size_t kFieldCount = std::size(kFields);
constexpr std::size_t kHeapFlags = 12;
constexpr std::size_t kAffinityMask = 13;
static_assert(std::string_view(kFields[kHeapFlags].name) == "ProcessHeapFlags");
static_assert(std::string_view(kFields[kAffinityMask].name) == "ProcessAffinityMask");

constexpr std::uint32_t bytesOf(Width w, bool plus)
{
    return w == Width::W2 ? 2 : w == Width::W4 ? 4 : plus ? 8 : 4;
}

struct PlacedField {
    const FieldDef* def;
    std::uint32_t offset;
    std::uint32_t width;
};

constexpr std::array<PlacedField, kFieldCount> layoutOf(bool plus)
{
    std::array<PlacedField, kFieldCount> out{};
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        std::size_t k = i;
        if (plus && i == kHeapFlags)
            k = kAffinityMask;
        else if (plus && i == kAffinityMask)
            k = kHeapFlags;
        const std::uint32_t w = bytesOf(kFields[k].width, plus);
        out[i] = {&kFields[k], offset, w};
        offset += w;
    }
    return out;
}

constexpr auto kLayout32 = layoutOf(false);
constexpr auto kLayout64 = layoutOf(true);
static_assert(kLayout32.back().offset + kLayout32.back().width == 0xC0);
static_assert(kLayout64.back().offset + kLayout64.back().width == 0x140);
// Fields whose place is easy to get wrong: after the swapped pair, after the
// 12-byte CodeIntegrity block.
static_assert(kLayout64[kHeapFlags].offset == 64 && kLayout64[kAffinityMask].offset == 72);
static_assert(kLayout32[24].offset == 88 && kLayout64[24].offset == 144);

struct GuardFlag {
    std::uint32_t bit;
    const char* name;
};

constexpr GuardFlag kGuardFlags[] = {
    {0x00000100, "IMAGE_GUARD_CF_INSTRUMENTED"},
    {0x00000200, "IMAGE_GUARD_CFW_INSTRUMENTED"},
    {0x00000400, "IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT"},
    {0x00000800, "IMAGE_GUARD_SECURITY_COOKIE_UNUSED"},
    {0x00001000, "IMAGE_GUARD_PROTECT_DELAYLOAD_IAT"},
    {0x00002000, "IMAGE_GUARD_DELAYLOAD_IAT_IN_ITS_OWN_SECTION"},
    {0x00004000, "IMAGE_GUARD_CF_EXPORT_SUPPRESSION_INFO_PRESENT"},
    {0x00008000, "IMAGE_GUARD_CF_ENABLE_EXPORT_SUPPRESSION"},
    {0x00010000, "IMAGE_GUARD_CF_LONGJUMP_TABLE_PRESENT"},
    {0x00020000, "IMAGE_GUARD_RF_INSTRUMENTED"},
    {0x00040000, "IMAGE_GUARD_RF_ENABLE"},
    {0x00080000, "IMAGE_GUARD_RF_STRICT"},
    {0x00100000, "IMAGE_GUARD_RETPOLINE_PRESENT"},
    {0x00400000, "IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT"},
    {0x00800000, "IMAGE_GUARD_XFG_ENABLED"},
    {0x01000000, "IMAGE_GUARD_CASTGUARD_PRESENT"},
    {0x02000000, "IMAGE_GUARD_MEMCPY_PRESENT"},
};

constexpr std::uint32_t kStrideShift = 28;

// Fixed lines, then a table whose lines are made when shown: a CFG table may
// hold 10^5 entries, and a hostile count reaches to the end of a large file.
struct Block {
    TextLines text;
    ByteView table;
    std::uint64_t count = 0;
    std::uint32_t entrySize = 4;
    bool withSection = false; // SafeSEH: each RVA's section; CFG: the entry's extra bytes
};

class LoadConfigTables final : public Listing {
public:
    LoadConfigTables(std::shared_ptr<const std::uint8_t[]> owner, LoaderImage image)
        : m_owner(std::move(owner)), m_image(std::move(image))
    {
    }

    Block& add() { return m_blocks.emplace_back(); }
    // The notes lead the listing, a blank line between them and the tables.
    void addNotes(const std::vector<std::string>& notes)
    {
        if (notes.empty())
            return;
        Block b;
        for (const std::string& n : notes)
            b.text.add(n);
        if (!m_blocks.empty())
            b.text.add("");
        m_blocks.insert(m_blocks.begin(), std::move(b));
    }

    std::size_t size() const override
    {
        std::size_t n = 0;
        for (const Block& b : m_blocks)
            n += b.text.size() + static_cast<std::size_t>(b.count);
        return n;
    }

    std::string line(std::size_t i) const override
    {
        for (const Block& b : m_blocks) {
            if (i < b.text.size())
                return b.text.line(i);
            i -= b.text.size();
            if (i < b.count)
                return entry(b, i);
            i -= static_cast<std::size_t>(b.count);
        }
        return {};
    }

private:
    std::string entry(const Block& b, std::size_t i) const
    {
        const std::uint64_t at = std::uint64_t{i} * b.entrySize;
        const std::uint32_t rva = b.table.u32(at).value_or(0);
        // "%8.8X  name" for a handler; "%8.8X  XX XX" for a CFG function and its extra bytes.
        std::string out = formatHex(rva, 8);
        if (b.withSection) {
            if (auto name = m_image.sectionNameOf(rva)) {
                out += "  ";
                out += *name;
            }
            return out;
        }
        for (std::uint32_t k = 4; k < b.entrySize; ++k) {
            out += k == 4 ? "  " : " ";
            out += formatHex(b.table.u8(at + k).value_or(0), 2);
        }
        return out;
    }

    std::shared_ptr<const std::uint8_t[]> m_owner;
    LoaderImage m_image;
    std::vector<Block> m_blocks;
};

std::string decimal(std::uint64_t v) { return std::to_string(v); }

// A table of `count` entries of `entrySize` bytes at `va`, as far as its
// region of the file reaches. Its heading is already in the block.
void placeTable(Block& b, const LoaderImage& image, const char* tableName, std::uint64_t va, const char* countName,
                std::uint64_t count)
{
    if (count == 0)
        return;
    const auto rva = image.rvaOfVa(va);
    const ByteView view = rva ? image.viewAt(*rva) : ByteView();
    if (view.size() == 0) {
        b.text.add(notInFile(tableName, va, image.pointerDigits()));
        return;
    }
    const std::uint64_t available = view.size() / b.entrySize;
    // Our choice: a count beyond the table's region (the header region or the
    // section's raw data) lists the entries that lie wholly inside it.
    if (count > available) {
        b.text.add(std::string(countName) + " 为 " + decimal(count) + "，文件中只有 " + decimal(available) + " 项");
        count = available;
    }
    b.text.add(b.withSection ? "RVA       节" : "RVA       附加字节");
    b.table = view;
    b.count = count;
}

} // namespace

std::uint32_t loadConfigLayoutSize(Platform platform)
{
    return platform == Platform::X64 ? 0x140 : 0xC0;
}

std::string guardFlagsText(std::uint32_t flags)
{
    std::string out;
    std::uint32_t known = 0xF0000000;
    for (const GuardFlag& f : kGuardFlags) {
        known |= f.bit;
        if (flags & f.bit) {
            if (!out.empty())
                out += " | ";
            out += f.name;
        }
    }
    if (const std::uint32_t unknown = flags & ~known) {
        if (!out.empty())
            out += " | ";
        out += "未知位 " + formatHex(unknown, 8);
    }
    if (out.empty())
        out = "无标志";
    out += "；函数表每项附加 " + decimal(flags >> kStrideShift) + " 字节";
    return out;
}

LoadConfig readLoadConfig(const ImageBuffer& buffer)
{
    LoadConfig out;
    const ByteView mem = buffer.view();
    const Platform platform = platformOf(mem);
    const LoaderImage& image = loaderOf(buffer);
    auto tables = std::make_shared<LoadConfigTables>(buffer.share(), image);
    out.tables = tables;
    const auto finish = [&] {
        tables->addNotes(out.notes);
        return std::move(out);
    };
    if (platform == Platform::Unknown) {
        out.notes.push_back("未知的可选头格式");
        return finish();
    }
    const DataDirectoryEntry entry = image.directory(kLoadConfigDirectory);
    if (!entry.VirtualAddress) {
        out.notes.push_back("数据目录项不在文件中");
        return finish();
    }
    const std::uint32_t rva = *entry.VirtualAddress;
    // Our choice: RVA 0 is the file's first byte, so it means no directory
    // even where the entry's Size is not 0.
    if (rva == 0) {
        out.notes.push_back("VirtualAddress 为 0：没有载入配置目录");
        return finish();
    }
    const ByteView view = image.viewAt(rva);
    const auto size = view.u32(0);
    if (!size) {
        out.notes.push_back(notInFile("VirtualAddress", rva, 8));
        return finish();
    }

    const bool plus = platform == Platform::X64;
    const auto& layout = plus ? kLayout64 : kLayout32;
    // Our choice: the structure's own Size decides which fields exist; the
    // directory entry's Size is not used. Size itself is always listed. A
    // field must also lie in the region that holds the structure (the header
    // region or the section's raw data), not merely somewhere in the file.
    const std::uint64_t declared = std::max<std::uint64_t>(*size, 4);
    const std::uint64_t limit = std::min<std::uint64_t>(declared, view.size());
    std::uint32_t gflags = 0;
    std::optional<std::uint64_t> sehTable, sehCount, cfTable, cfCount;
    for (const PlacedField& f : layout) {
        if (std::uint64_t{f.offset} + f.width > limit)
            break;
        std::uint64_t value = 0;
        if (f.width == 2)
            value = *view.u16(f.offset);
        else if (f.width == 4)
            value = *view.u32(f.offset);
        else
            value = *view.u64(f.offset);
        std::string name = f.def->name;
        std::string description = f.def->description;
        if (name == "GuardFlags") {
            gflags = static_cast<std::uint32_t>(value);
            description = guardFlagsText(gflags);
        } else if (name == "SEHandlerTable") {
            sehTable = value;
        } else if (name == "SEHandlerCount") {
            sehCount = value;
        } else if (name == "GuardCFFunctionTable") {
            cfTable = value;
        } else if (name == "GuardCFFunctionCount") {
            cfCount = value;
        }
        out.fields.push_back({std::move(name), f.offset, static_cast<int>(f.width), value, std::move(description)});
    }

    const std::uint32_t documented = loadConfigLayoutSize(platform);
    if (declared > view.size())
        out.notes.push_back("Size 为 " + formatHex(*size, 8) + "，文件中只有 " + formatHex(view.size(), 8) + " 字节");
    if (*size > documented)
        out.notes.push_back("Size 大于已知布局的 " + formatHex(documented, 8) + " 字节：其后的字节未解读");

    // Our choice: the SafeSEH table is listed for PE32 only, where the loader
    // uses it; PE32+ shows its two fields and no table.
    if (!plus) {
        Block& seh = tables->add();
        seh.withSection = true;
        seh.text.add("SafeSEH 处理程序表：" + (sehCount ? decimal(*sehCount) + " 项" : std::string("无")));
        if (sehTable && sehCount)
            placeTable(seh, image, "SEHandlerTable", *sehTable, "SEHandlerCount", *sehCount);
    }
    Block& cf = tables->add();
    cf.entrySize = 4 + (gflags >> kStrideShift);
    if (!plus)
        cf.text.add("");
    cf.text.add("CFG 函数表：" + (cfCount ? decimal(*cfCount) + " 项，每项附加 " + decimal(cf.entrySize - 4) + " 字节"
                                          : std::string("无")));
    if (cfTable && cfCount)
        placeTable(cf, image, "GuardCFFunctionTable", *cfTable, "GuardCFFunctionCount", *cfCount);
    return finish();
}

} // namespace vellumark
