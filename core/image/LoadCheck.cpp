#include "core/image/LoadCheck.h"

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"
#include "core/text/Messages.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
constexpr WORD kMZ = 0x5A4D;
constexpr WORD kMachineI386 = 0x014C;
constexpr WORD kMachineAmd64 = 0x8664;
constexpr std::uint64_t kNtCheckedSize = 248;
} // namespace

DosCheck checkDosHeader(ByteView mem)
{
    // A file shorter than a DOS header is not loaded.
    const auto dos = mem.read<IMAGE_DOS_HEADER>(0);
    if (!dos)
        return DosCheck::TooShort;
    return dos->e_magic == kMZ ? DosCheck::MZ : DosCheck::NotMZ;
}

Summary summarise(ByteView mem, MessageSink& sink)
{
    Summary s;
    const auto lfanew = mem.read<IMAGE_DOS_HEADER>(0).value_or(IMAGE_DOS_HEADER{}).e_lfanew;
    // Our choice: the NT headers' bounds are checked before any header is
    // read; a file that fails ends with the error report, as the later check
    // would end it. e_lfanew is signed: negative fails too.
    if (lfanew < 0 || static_cast<std::uint64_t>(lfanew) + kNtCheckedSize > mem.size()) {
        s.outcome = Summary::Outcome::LfanewOutsideFile;
        return s;
    }
    s.kind = GetFileType(mem, sink);
    const auto machine = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::Machine);
    if (!machine) {
        s.outcome = Summary::Outcome::NoMachine;
        return s;
    }
    if (*machine != kMachineI386 && *machine != kMachineAmd64) {
        s.outcome = Summary::Outcome::OtherMachine;
        return s;
    }
    s.x64 = *machine == kMachineAmd64;
    const auto signature = fieldOf(GetNTHeader(mem), &IMAGE_NT_HEADERS32::Signature);
    if (!signature || formatHex(*signature, 8) != "00004550") {
        s.outcome = Summary::Outcome::BadSignature;
        return s;
    }
    // Our choice: each fact is read on its own, so a file cut after the
    // fields the summary needs is summarised whole. The machine's layout
    // decides where the certificate entry lies.
    s.numberOfSections = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections);
    s.securityAddress = s.x64 ? dataDirectoryOf(GetOPTIONALHeader64(mem), kSecurityDirectory).VirtualAddress
                              : dataDirectoryOf(GetOPTIONALHeader(mem), kSecurityDirectory).VirtualAddress;
    return s;
}

std::string lfanewCheckFailure()
{
    return std::string(msg::kAssertionFailure) + ": e_lfanew + 248 <= file size (app/Unit_main.cpp, load check 1)";
}

std::string signatureCheckFailure()
{
    return std::string(msg::kAssertionFailure) + ": Signature = \"PE\\0\\0\" (app/Unit_main.cpp, load check 2)";
}

} // namespace vellumark
