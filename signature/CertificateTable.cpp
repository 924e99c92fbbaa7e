/*
 * Reads the security directory entry of an image, walks the WIN_CERTIFICATE entries it points to,
 * and answers lookups on the result. walkCertificateTable does the reading and the bounds checks
 * and records what it could not read as text beside what it could. certificateEntryAt and
 * signedDataBlob work on the table it returns: they rely on its entries being in ascending offset
 * order and on no dwLength being below 8, so they need a table made by that walk from the same
 * bytes.
 */
#include "signature/CertificateTable.h"

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"

namespace vellumark {

std::string certificateTypeName(std::uint16_t type)
{
    switch (type) {
    case WIN_CERT_TYPE_X509:
        return "WIN_CERT_TYPE_X509";
    case WIN_CERT_TYPE_PKCS_SIGNED_DATA:
        return "WIN_CERT_TYPE_PKCS_SIGNED_DATA";
    case WIN_CERT_TYPE_RESERVED_1:
        return "WIN_CERT_TYPE_RESERVED_1";
    case WIN_CERT_TYPE_TS_STACK_SIGNED:
        return "WIN_CERT_TYPE_TS_STACK_SIGNED";
    default:
        return {};
    }
}

CertificateTable walkCertificateTable(ByteView mem, Platform platform)
{
    CertificateTable t;
    if (platform == Platform::Unknown) {
        t.problems.push_back("无法识别可选头的 Magic：找不到安全目录");
        return t;
    }
    const DataDirectoryEntry e = dataDirectoryEntry(mem, platform, kSecurityDirectory);
    t.VirtualAddress = e.VirtualAddress;
    t.Size = e.Size;
    if (!e.VirtualAddress || !e.Size) {
        t.problems.push_back("安全目录项不在文件中");
        return t;
    }
    if (*e.VirtualAddress == 0) {
        t.problems.push_back("安全目录的 VirtualAddress 为 0：没有数字签名");
        return t;
    }
    const std::uint64_t size = mem.size();
    const std::uint64_t va = *e.VirtualAddress;
    const std::uint64_t wanted = va + *e.Size; // 33 bits at most: cannot wrap
    if (va >= size) {
        t.problems.push_back("证书表的起点 " + formatHex(va, 8) + " 在文件之外（文件大小 " + formatHex(size, 8) + "）");
        t.begin = t.end = size;
        return t;
    }
    t.begin = va;
    // A Size of 0 behind a nonzero VirtualAddress inside the file gets this far: end equals begin,
    // the loop below does not run, and the result has neither entries nor problems.
    t.end = wanted < size ? wanted : size;
    t.bytesAfter = size - t.end;
    if (wanted > size)
        t.problems.push_back("证书表超出文件末尾：Size 为 " + formatHex(*e.Size, 8) + "，文件中只有 " +
                             formatHex(size - va, 8) + " 字节");

    // Reads stop at the table's end as well as the file's.
    const ByteView table = *mem.subview(0, t.end);
    // The view begins at file offset 0, so pos serves both as a file offset and as an index into
    // `table`.
    std::uint64_t pos = t.begin;
    while (pos < t.end) {
        const auto dwLength = table.u32(pos);
        const auto wRevision = table.u16(pos + 4);
        const auto wCertificateType = table.u16(pos + 6);
        if (!dwLength || !wRevision || !wCertificateType) {
            t.problems.push_back("偏移 " + formatHex(pos, 8) + " 处只剩 " + std::to_string(t.end - pos) +
                                 " 字节，不足一个 WIN_CERTIFICATE 头（8 字节）");
            break;
        }
        // Below 8 the contentSize subtraction further down could wrap, and a dwLength of 0 would
        // leave pos where it is for ever.
        if (*dwLength < 8) {
            t.problems.push_back("偏移 " + formatHex(pos, 8) + " 处的 dwLength 为 " + formatHex(*dwLength, 8) +
                                 "，小于头的 8 字节：遍历在此停止");
            break;
        }
        WinCertificate c;
        c.offset = pos;
        c.dwLength = *dwLength;
        c.wRevision = *wRevision;
        c.wCertificateType = *wCertificateType;
        c.contentOffset = pos + 8;
        const std::uint64_t entryEnd = pos + *dwLength;
        c.truncated = entryEnd > t.end;
        // The header was read inside the table, so contentOffset is at most t.end and this cannot
        // wrap. An entry at 0x1000 with dwLength 0x500 in a table ending at 0x1400 is truncated
        // and keeps 0x1400 - 0x1008 = 0x3F8 bytes.
        c.contentSize = (c.truncated ? t.end : entryEnd) - c.contentOffset;
        if (t.entries.size() < kListedCertificates)
            t.entries.push_back(c);
        else
            ++t.unlisted;
        if (c.truncated) {
            t.problems.push_back("偏移 " + formatHex(pos, 8) + " 处的条目 dwLength 为 " + formatHex(*dwLength, 8) +
                                 "，超出" + (entryEnd > size ? "文件" : "证书表") + "末尾：只读到 " +
                                 std::to_string(c.contentSize) + " 字节内容");
            break;
        }
        // Entries start on 8-byte boundaries; the padding of the last one may
        // lie past the table's end.
        pos += (static_cast<std::uint64_t>(*dwLength) + 7) & ~std::uint64_t{7};
    }
    if (t.unlisted > 0)
        t.problems.push_back("证书表共有 " + std::to_string(t.entries.size() + t.unlisted) + " 个条目：只列出并检查前 " +
                             std::to_string(t.entries.size()) + " 个");
    return t;
}

} // namespace vellumark

namespace vellumark {

std::optional<RowStructure> certificateEntryAt(ByteView mem, const CertificateTable& table, std::uint64_t offset)
{
    if (offset >= table.end)
        return std::nullopt;
    // The last entry starting at or before the offset: the padding after an
    // entry belongs to it.
    const WinCertificate* holder = nullptr;
    // The walk appended entries in ascending offset order, so the first one past the offset ends
    // the search.
    for (const WinCertificate& c : table.entries) {
        if (c.offset > offset)
            break;
        holder = &c;
    }
    // Past the holder and its padding lie entries beyond those listed.
    if (!holder || offset - holder->offset >= ((std::uint64_t{holder->dwLength} + 7) & ~std::uint64_t{7}))
        return std::nullopt;
    // For an entry at 0x1000 with dwLength 0x15 the padded length is 0x18: offset 0x1017 still
    // belongs to it, 0x1018 does not.
    return structureAtOffset(mem, "WIN_CERTIFICATE", holder->offset, holder->dwLength);
}

std::optional<RowStructure> signedDataBlob(ByteView mem, const CertificateTable& table)
{
    // The subtraction of 8 cannot wrap, since the walk lists no entry shorter than its header. The
    // length is the stated one, not the clipped contentSize.
    for (const WinCertificate& c : table.entries) {
        if (c.wCertificateType == WIN_CERT_TYPE_PKCS_SIGNED_DATA)
            return structureAtOffset(mem, "PKCS#7 SignedData", c.offset + 8, c.dwLength - 8);
    }
    return std::nullopt;
}

} // namespace vellumark
