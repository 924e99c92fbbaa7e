#pragma once
// What the decoder dialogs share: a fixed dialog border, a disabled panel that
// fills the window, and on it one radio group or check list that only the
// dialog's own FormShow ever marks.

#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QRadioButton>
#include <QSize>
#include <QSizePolicy>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>

#include "widgets/UiCommon.h"
#include "core/image/ByteView.h"
#include "core/text/MessageSink.h"
#include "core/image/PeStructs.h"
#include "core/image/Unit_main.h"

namespace vellumark::decoder {

// No resizing, no minimise or maximise box; the client area is width × height.
inline void makeFixedDialog(QWidget* window, const QString& caption, int width, int height)
{
    window->setWindowTitle(caption);
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setFixedSize(width, height);
}

// A disabled panel filling the window: nothing on it answers mouse or keyboard.
inline QFrame* makeDisabledPanel(QWidget* window)
{
    auto* panel = new QFrame(window);
    nameControl(panel, QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::NoFrame);
    // Our choice: the panel keeps its normal colours while disabled, so the
    // marks read as clearly as in an enabled list.
    QPalette palette = panel->palette();
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base, QPalette::Button,
          QPalette::Window, QPalette::Highlight, QPalette::HighlightedText, QPalette::Light, QPalette::Dark,
          QPalette::Mid, QPalette::Midlight, QPalette::Shadow})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    panel->setPalette(palette);
    panel->setEnabled(false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

// A radio group without title filling the panel: one column of items, none
// selected. The button ids are the item indexes.
struct RadioGroup {
    QGroupBox* box = nullptr;
    QButtonGroup* items = nullptr;
};

inline RadioGroup makeRadioGroup(QFrame* panel, const QStringList& texts, const QString& accessibleName)
{
    auto* box = new QGroupBox(panel);
    nameControl(box, QStringLiteral("DBRadioGroup1"), accessibleName);
    auto* items = new QButtonGroup(box);
    items->setExclusive(true);
    auto* column = new QVBoxLayout(box);
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts[i], box);
        // Each item gets an equal band of the group's height.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        items->addButton(button, i);
        column->addWidget(button);
    }
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    return {box, items};
}

inline void selectItem(const RadioGroup& group, int index)
{
    if (QAbstractButton* button = group.items->button(index))
        button->setChecked(true);
}

// Draws a row's text on the baseline of the list's own font. A line mixing
// Latin and Chinese is laid out as tall as the tallest fallback font's line,
// which overflows a 19-pixel row and cuts off the underscores of the names.
class BaselineTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const QString text = opt.text;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QPalette::ColorGroup group =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QPalette::ColorRole role =
            (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        const QFontMetrics metrics(opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int baseline = textRect.top() + (textRect.height() + metrics.ascent() - metrics.descent()) / 2;
        painter->save();
        painter->setClipRect(textRect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, role));
        painter->drawText(QPoint(textRect.left() + margin, baseline), text);
        painter->restore();
    }
};

// A list of unchecked check-box items filling the panel. rowHeight 0 keeps
// the height the font gives.
inline QListWidget* makeCheckList(QFrame* panel, const QStringList& texts, const QString& accessibleName,
                                  const QFont& font, int rowHeight)
{
    auto* list = new QListWidget(panel);
    nameControl(list, QStringLiteral("CheckListBox1"), accessibleName);
    list->setFont(font);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new BaselineTextDelegate(list));
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        if (rowHeight > 0)
            item->setSizeHint(QSize(0, rowHeight));
    }
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return list;
}

inline void checkRow(QListWidget* list, int row)
{
    if (QListWidgetItem* item = list->item(row))
        item->setCheckState(Qt::Checked);
}

// One item of a radio group or row of a check list: the value or bit it
// stands for, and its text.
struct CodeText {
    std::uint16_t code;
    const char* text;
};

inline QStringList textsOf(std::span<const CodeText> entries)
{
    QStringList texts;
    for (const CodeText& e : entries)
        texts << QString::fromUtf8(e.text);
    return texts;
}

// Selects the item whose value equals value; none when no item does.
inline void selectCode(const RadioGroup& group, std::span<const CodeText> items, std::uint16_t value)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].code == value)
            selectItem(group, static_cast<int>(i));
}

// Checks every row whose bit is set in value.
inline void checkBits(QListWidget* list, std::span<const CodeText> rows, std::uint16_t value)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (value & rows[i].code)
            checkRow(list, static_cast<int>(i));
}

// A 16-bit optional header field from the layout the platform tag names.
// The tag is tested for "X86" and, failing that, evaluated a second time for
// "X64", so an unknown Magic shows "不支持的系统" twice; that is intended.
// Both layouts hold Subsystem and DllCharacteristics at the same place: only
// the tag decides whether anything is read. Nothing for an unknown layout or
// a field outside the buffer.
inline std::optional<WORD> optionalHeaderWord(ByteView mem, MessageSink& sink, WORD IMAGE_OPTIONAL_HEADER32::*field32,
                                              WORD IMAGE_OPTIONAL_HEADER64::*field64)
{
    if (GetOS(mem, sink) == "X86") {
        const auto OP = GetOPTIONALHeader(mem);
        return fieldOf(OP, field32);
    }
    if (GetOS(mem, sink) == "X64") {
        const auto OP64 = GetOPTIONALHeader64(mem);
        return fieldOf(OP64, field64);
    }
    return std::nullopt;
}

} // namespace vellumark::decoder
