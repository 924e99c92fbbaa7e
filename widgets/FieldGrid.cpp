/*
 * Lays out rows of caption, read-only edit and description, filling one column of rows from top to
 * bottom before starting the next. The edits, captions and descriptions are kept in lists indexed
 * by the row's position in the input, and the setters address them by that index. A description
 * can be replaced for a while; clear brings the original back.
 */
#include "widgets/FieldGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "widgets/UiCommon.h"

namespace vellumark {

FieldGrid::FieldGrid(std::span<const FieldRow> rows, QWidget* parent, int columns) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Rounds up, so the last column may be shorter: 7 rows in 2 columns give (7 + 2 - 1) / 2 = 4,
    // that is 4 and 3.
    const int perColumn = static_cast<int>((rows.size() + static_cast<std::size_t>(columns) - 1) /
                                           static_cast<std::size_t>(columns < 1 ? 1 : columns));
    int i = 0;
    for (const FieldRow& row : rows) {
        const int column = (perColumn ? i / perColumn : 0) * 3;
        const int line = perColumn ? i % perColumn : i;
        QLineEdit* edit = readOnlyEdit(this, QString::fromLatin1(row.objectName));
        edit->setMinimumWidth(130);
        QLabel* caption = captionFor(this, QString::fromLatin1(row.caption), edit);
        const QString description = QString::fromUtf8(row.description);
        auto* d = new QLabel(description, this);
        d->setTextFormat(Qt::PlainText);
        // The edit's description says what the field is, after its name.
        edit->setAccessibleDescription(edit->objectName() + QStringLiteral(": ") + description);
        grid->addWidget(caption, line, column);
        grid->addWidget(edit, line, column + 1);
        grid->addWidget(d, line, column + 2);
        // These four lists grow together; a row's index must mean the same row in each.
        m_edits.push_back(edit);
        m_captions.push_back(caption);
        m_descriptions.push_back(d);
        m_fixedDescriptions.push_back(description);
        ++i;
    }
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c * 3 + 2, 1);
}

void FieldGrid::setHex(int row, std::optional<std::uint64_t> value, int digits)
{
    // A missing value empties the edit, so it can't be mistaken for zero.
    edit(row)->setText(value ? hexText(*value, digits) : QString());
}

void FieldGrid::setHexOr(int row, std::optional<std::uint64_t> value, int digits, const QString& missing)
{
    edit(row)->setText(value ? hexText(*value, digits) : missing);
}

void FieldGrid::setText(int row, const QString& text)
{
    edit(row)->setText(text);
}

void FieldGrid::setDescription(int row, const QString& text)
{
    // Leaves m_fixedDescriptions alone, since clear restores from it, and updates the accessible
    // text to match the label.
    description(row)->setText(text);
    edit(row)->setAccessibleDescription(edit(row)->objectName() + QStringLiteral(": ") + text);
}

void FieldGrid::clear()
{
    for (int i = 0; i < count(); ++i) {
        edit(i)->clear();
        setDescription(i, m_fixedDescriptions[static_cast<std::size_t>(i)]);
    }
}

} // namespace vellumark
