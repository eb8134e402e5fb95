#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

// Checks of what a window shows at its opening size: each answers the texts that are cut short,
// so that a failing test names them.
namespace showswhole {

inline void open(QWidget* window) {
    window->show();
    QApplication::processEvents();
}

inline QHeaderView* columnHeader(const QAbstractItemView* view) {
    if (const auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    return qobject_cast<const QTableView*>(view)->horizontalHeader();
}

// Columns narrower than their header title or their widest cell.
inline QStringList cutColumns(const QAbstractItemView* view) {
    const QHeaderView* header = columnHeader(view);
    QStringList cut;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
        if (header->sectionSize(column) < needed)
            cut << view->model()->headerData(column, Qt::Horizontal).toString();
    }
    return cut;
}

// Whether every column is in view without scrolling sideways.
inline bool allColumnsInView(const QAbstractItemView* view) {
    return view->horizontalScrollBar()->maximum() == 0;
}

// Tab titles that do not fit their tab or lie outside the row.
inline QStringList cutTabs(const QTabWidget* tabs) {
    const QTabBar* bar = tabs->tabBar();
    QStringList cut;
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        if (!bar->rect().contains(tab) || tab.width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            cut << bar->tabText(i);
    }
    return cut;
}

} // namespace showswhole
