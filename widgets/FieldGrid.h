#pragma once
// The labelled fields of a structure in the windows beyond the header views:
// one row per field, its caption (the buddy of its edit), a read-only edit
// named after the field, and a description that may say what the value means.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace vellumark {

struct FieldRow {
    const char* objectName; // Edit_<field>
    const char* caption;    // the field's name as the format spells it
    const char* description;
};

class FieldGrid : public QWidget {
    Q_OBJECT
public:
    // Rows fill `columns` columns top to bottom, left to right.
    FieldGrid(std::span<const FieldRow> rows, QWidget* parent = nullptr, int columns = 1);

    int count() const { return static_cast<int>(m_edits.size()); }
    QLineEdit* edit(int row) const { return m_edits[static_cast<std::size_t>(row)]; }
    QLabel* caption(int row) const { return m_captions[static_cast<std::size_t>(row)]; }
    QLabel* description(int row) const { return m_descriptions[static_cast<std::size_t>(row)]; }

    // The value as `digits` hex digits; empty when there is none.
    void setHex(int row, std::optional<std::uint64_t> value, int digits);
    // The same, with `missing` in place of a value that could not be read.
    void setHexOr(int row, std::optional<std::uint64_t> value, int digits, const QString& missing);
    void setText(int row, const QString& text);
    // Replaces the row's description, for a value that it decodes.
    void setDescription(int row, const QString& text);
    // Empties every edit and restores every description.
    void clear();

private:
    std::vector<QLineEdit*> m_edits;
    std::vector<QLabel*> m_captions;
    std::vector<QLabel*> m_descriptions;
    std::vector<QString> m_fixedDescriptions;
};

} // namespace vellumark
