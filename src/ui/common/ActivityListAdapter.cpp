#include "ui/common/ActivityListAdapter.h"

#include "core/LogText.h"

#include <QListWidget>

namespace {
// The same limits the activity log applies, so that lines added straight to the list cannot
// grow it without bound either.
constexpr int ClearBeforeAddAt = 32001;
constexpr int ClearAfterAddAt = 20001;
} // namespace

int ActivityListAdapter::count() const {
    return m_list->count();
}

void ActivityListAdapter::clear() {
    m_list->clear();
}

void ActivityListAdapter::addLine(const QString& line) {
    // Lines share one height and width (the list may hold thousands), so a long one is cut short
    // on the screen: its tool tip shows it whole.
    const QString shown = LogText::oneLine(line);
    auto* item = new QListWidgetItem(shown);
    item->setToolTip(shown);
    m_list->addItem(item);
}

void ActivityListAdapter::selectLast() {
    const int last = m_list->count() - 1;
    if (last < 0)
        return;
    m_list->setCurrentRow(last);
    m_list->scrollToItem(m_list->item(last));
}

void ActivityListAdapter::AddLineOnly(const QString& line) {
    IActivityList* list = CommonGlobals::activityList();
    if (list == nullptr)
        return;
    if (list->count() >= ClearBeforeAddAt)
        list->clear();
    list->addLine(line);
    if (list->count() >= ClearAfterAddAt)
        list->clear();
}

void ActivityListAdapter::PaintNow() {
    auto* adapter = dynamic_cast<ActivityListAdapter*>(CommonGlobals::activityList());
    if (adapter == nullptr || !adapter->m_list->isVisible())
        return;
    // A new line is laid out on a zero timer and only then asks for a paint: a single pass of
    // the event loop does not get that far.
    QListWidget* list = adapter->m_list;
    list->doItemsLayout();
    if (list->count() > 0)
        list->scrollToItem(list->item(list->count() - 1));
    list->viewport()->repaint();
}
