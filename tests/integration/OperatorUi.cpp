/*
 * Drives the application the way an operator would, with Qt test events on real widgets: a menu
 * command, typed text, button clicks, a mouse click and the space bar. Each modal dialog gets its
 * handler queued on the ModalDriver before the action that opens it, so the handler is waiting
 * when the dialog comes up. The list helpers find rows by exact first-column text. WindowShot
 * builds one picture of the frame with every visible live viewer pasted on top.
 */
#include "OperatorUi.h"

#include "app/CMainFrame.h"
#include "dvrlist/CDlgAddressInfo.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgDVRList.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "sim/SimDvr.h"
#include "tests/common/ModalDriver.h"
#include "video/CDlgLiveViewer.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace operatorui {

void CameraManager(testsupport::ModalDriver& modal, CMainFrame& frame,
                   const std::function<void(CDlgAddressManager&)>& work)
{
    // The count is taken before queueing. If the dialog opens and uses up its handler, Pending()
    // is back to this count after the trigger; if the dialog never opens, it stays one higher and
    // the check fails.
    const int before = modal.Pending();
    modal.Expect<CDlgAddressManager>(work);
    frame.Command(res::ID_CAMERA_MANAGER)->trigger();
    EXPECT_EQ(modal.Pending(), before) << "the address manager did not open";
}

void AddAddress(testsupport::ModalDriver& modal, CDlgAddressManager& manager, const QString& name,
                const sim::SimDvr& dvr)
{
    const sim::SimDvrConfig config = dvr.Config();
    // Field ids paired with the text to type. The address, command port and account come from the
    // simulated DVR, so the new entry points at that DVR.
    const std::pair<int, QString> fields[] = {
        {res::IDC_ADDRESS_INFO_NAME, name},
        {res::IDC_ADDRESS_INFO_DESCRIPTION, QStringLiteral("added by the operator")},
        {res::IDC_ADDRESS_INFO_IP, QString::fromLatin1(config.bindAddress)},
        {res::IDC_ADDRESS_INFO_PORT, QString::number(dvr.CommandPort())},
        {res::IDC_ADDRESS_INFO_ACCOUNT, QString::fromLatin1(config.userAccount)},
        {res::IDC_ADDRESS_INFO_PASSWORD, QString::fromLatin1(config.userPassword)},
    };
    // The array is captured by value, so the handler does not depend on this stack frame. It types
    // each field into its line edit and then confirms with OK.
    modal.Expect<CDlgAddressInfo>([fields](CDlgAddressInfo& info) {
        for (const auto& [id, text] : fields)
            QTest::keyClicks(res::FindControl<QLineEdit>(&info, id), text);
        testsupport::ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
    });
    testsupport::ClickControl(&manager, res::IDC_ADDRESS_ADD);
}

int AddressRow(const CDlgAddressManager& manager, const QString& name)
{
    const QTreeWidget* list = manager.List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // An exact match on column 0; with duplicate names the first row wins.
        if (list->topLevelItem(i)->text(0) == name)
            return i;
    }
    // A non-fatal failure: the caller carries on and must check for -1 itself.
    ADD_FAILURE() << "no row " << name.toStdString();
    return -1;
}

void ToggleAddress(CDlgAddressManager& manager, const QString& name)
{
    const int row = AddressRow(manager, name);
    if (row < 0)
        return;
    QTreeWidget* list = manager.List();
    // On the name, away from the check box, so the click only selects and the check box's
    // column is the current one.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // Ten pixels short of column 0's right edge. For example, a column starting at 0 with width
    // 200 is clicked at x 190, halfway down the row.
    const int x = list->columnViewportPosition(0) + list->columnWidth(0) - 10;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(row));
    // The state is read first, so the check holds whichever way the space bar flips it, checked to
    // unchecked or back.
    const Qt::CheckState before = list->topLevelItem(row)->checkState(0);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_NE(list->topLevelItem(row)->checkState(0), before) << "the space bar did not toggle";
}

QStringList TreeNames(const CMainFrame& frame)
{
    QStringList names;
    const QTreeWidget* tree = frame.DvrListPage()->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

QImage WindowShot(CMainFrame& frame)
{
    QImage shot = frame.grab().toImage();
    QPainter painter(&shot);
    for (CDlgLiveViewer* viewer : frame.LiveViewers()) {
        // Hidden viewers are skipped, so the shot shows only what is on screen.
        if (!viewer->isVisible())
            continue;
        // Viewers are separate windows, so their origin is mapped through global coordinates into
        // the frame's.
        const QPoint offset = frame.mapFromGlobal(viewer->mapToGlobal(QPoint(0, 0)));
        painter.drawImage(offset, viewer->grab().toImage());
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        // Widened by one pixel at the top and left, so the dark outline borders the pasted picture
        // there.
        painter.drawRect(QRect(offset, viewer->size()).adjusted(-1, -1, 0, 0));
    }
    return shot;
}

} // namespace operatorui
