/*
 * Lists the fields of an image's load configuration directory, and below them the SafeSEH handler
 * and CFG function tables. FormShow reads both parts in one call and fills the two panes side by
 * side; selecting a field does not change the lower pane.
 */
#include "views/runtime/Unit_frm_LOAD_CONFIG.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/directories/LoadConfig.h"
#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_LOAD_CONFIG::Tfrm_LOAD_CONFIG(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_LOAD_CONFIG"));
    setWindowTitle(QStringLiteral("载入配置目录"));
    setFont(tahomaFont(11));
    resize(760, 620);

    ListView1 = new QTreeWidget;
    nameControl(ListView1, QStringLiteral("ListView1"), QStringLiteral("载入配置字段"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // FormShow gives each row its texts in this order: name, value, description.
    ListView1->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("值"), QStringLiteral("说明")});
    ListView1->header()->setSectionsMovable(false);
    ListView1->setColumnWidth(0, 290);
    ListView1->setColumnWidth(1, 140);

    Memo1 = new ListingView;
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("SafeSEH 处理程序表与 CFG 函数表"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));

    // Takes ownership of both panes, which were made without a parent, and shares extra height
    // between them 3 to 2.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(ListView1);
    split->addWidget(Memo1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

void Tfrm_LOAD_CONFIG::FormShow()
{
    const LoadConfig config = readLoadConfig(m_mem);
    QList<QTreeWidgetItem*> rows;
    // A value gets two digits per byte of its width, so a 2-byte field shows 4 digits and an
    // 8-byte one 16, leading zeros included.
    for (const LoadConfigField& f : config.fields)
        rows.push_back(new QTreeWidgetItem(
            {QString::fromLatin1(f.name.c_str()), hexText(f.value, 2 * f.width), fromCore(f.description)}));
    // Added in one call once all are built; from here on the tree owns the items and deletes them.
    ListView1->addTopLevelItems(rows);
    Memo1->setListing(config.tables);
}

} // namespace vellumark
