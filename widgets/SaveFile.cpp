/*
 * Writes bytes to a chosen path after comparing it with each opened file; a refusal or a failure
 * is told through the sink and returned as false.
 */
#include "widgets/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/text/Messages.h"

namespace vellumark {

bool sameFile(const QString& chosen, const std::string& opened)
{
    if (opened.empty())
        return false;
    std::error_code ec;
    // Links and other spellings of one file count as that file.
    if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(chosen).toStdString()),
                                    std::filesystem::path(opened), ec))
        return true;
    // With ec given, equivalent reports a missing file as false instead of throwing; the absolute
    // paths are then compared as text.
    return QFileInfo(chosen).absoluteFilePath() == QFileInfo(QFile::decodeName(opened.c_str())).absoluteFilePath();
}

bool saveToChosenFile(const QString& chosen, const std::vector<std::string>& opened,
                      std::span<const std::uint8_t> bytes, MessageSink& sink)
{
    for (const std::string& path : opened) {
        if (sameFile(chosen, path)) {
            sink.message(msg::kSaveOntoOpenedFile);
            return false;
        }
    }
    // Opening truncates the file, so the comparison above has to come first. QFile buffers writes,
    // so a full disk may show only at flush.
    QFile out(chosen);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !out.flush()) {
        sink.message(msg::kSaveFailed);
        return false;
    }
    return true;
}

} // namespace vellumark
