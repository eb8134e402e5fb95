#include "ui/dialogs/ConnectionProgress/CommonUIConnectProgress.h"

#include "core/QELLoggerTXT.h"
#include "platform/ado/Connection.h"
#include "targetdb/ConnectHelpers.h"
#include "ui/common/ActivityListAdapter.h"
#include "ui/common/ConnectProgressAdapter.h"
#include "ui/common/UiFixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A database server that is slow to answer: it takes the connection, holds it a moment without
// a word and hangs up. reached() tells whether a client got through to it.
class SlowServer {
public:
    SlowServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 1) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~SlowServer() {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    int port() const { return m_port; }
    bool reached() const { return m_reached.load(); }

private:
    void serveOne() {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 20000) != 1)
            return;
        const int client = ::accept(m_socket, nullptr, nullptr);
        m_reached = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (client >= 0)
            ::close(client);
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_reached{false};
    std::thread m_thread;
};

// Notes, for the whole application, what was painted before the slow server saw the client: the
// progress window, and the list line that names the server.
class PaintedBeforeServer : public QObject {
public:
    PaintedBeforeServer(const SlowServer& server, const QListWidget& list) : m_server(server), m_list(list) {
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintedBeforeServer() override { QApplication::instance()->removeEventFilter(this); }
    bool window = false;
    bool line = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_server.reached())
            return false;
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && widget->window()->objectName() == QStringLiteral("CommonUIConnectProgress"))
            window = true;
        if (watched == m_list.viewport() && m_list.count() > 0) {
            const QListWidgetItem* last = m_list.item(m_list.count() - 1);
            line = line || (last->text().startsWith(QStringLiteral("Connecting to Vesk Oxil server")) &&
                            static_cast<QPaintEvent*>(event)->rect().intersects(m_list.visualItemRect(last)));
        }
        return false;
    }

private:
    const SlowServer& m_server;
    const QListWidget& m_list;
};

class ConnectProgressTest : public uifix::UiFixture {
protected:
    void SetUp() override {
        uifix::UiFixture::SetUp();
        m_previousList = CommonGlobals::activityList();
        CommonGlobals::setActivityList(&adapter);
        m_previousLogger = gLogger;
        logger.setLogPath(logs.path());
        logger.setEnabled(true);
        logger.setBufferLength(1);
        gLogger = &logger;
        // Opening through a driver that does not exist fails at once.
        unreachable.setConnectionString(
            QStringLiteral("Provider=NoSuchOdbcDriver;Data Source=far-away;User ID=QELDBA;Password=x"));
    }
    void TearDown() override {
        CommonGlobals::setActivityList(m_previousList);
        gLogger = m_previousLogger;
        uifix::UiFixture::TearDown();
    }

    QStringList lines() const {
        QStringList l;
        for (int i = 0; i < list.count(); ++i)
            l << list.item(i)->text();
        return l;
    }
    QString logText() const {
        QFile f(logger.CurrentLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QListWidget list;
    ActivityListAdapter adapter{&list};
    QTemporaryDir logs;
    QELLoggerTXT logger;
    ado::Connection unreachable;

private:
    IActivityList* m_previousList = nullptr;
    QELLoggerTXT* m_previousLogger = nullptr;
};

TEST_F(ConnectProgressTest, ArmedDialogConnectsOnceAndReportsTheError) {
    CommonUIConnectProgress dialog;
    dialog.InCnn = &unreachable;
    dialog.ShowOnActivate = true;
    dialog.exec();
    EXPECT_FALSE(dialog.AttemptConnect);
    EXPECT_TRUE(dialog.ResErrorMessage.contains(QRegularExpression(QStringLiteral("^-?\\d+ - .+"))))
        << dialog.ResErrorMessage.toStdString();
    EXPECT_EQ(lines(), QStringList({"Connecting to Vesk Oxil server 'far-away' ...",
                                    "Failed to Connect to Vesk Oxil."}));
    EXPECT_EQ(list.currentRow(), -1) << "no line is selected";
    EXPECT_FALSE(logText().contains(QStringLiteral("Vesk Oxil"))) << "list lines only";

    // A later activation (another window covered it) does not connect again.
    dialog.Form_Activate();
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(list.count(), 2);
}

// Both ways the database layer connects in a window: armed and modal (the connection dialog's
// test) and modeless while the caller opens (the main window's test).
TEST_F(ConnectProgressTest, WindowAndLineAreDrawnBeforeTheOpenWaitsOnTheServer) {
    setConnectProgressFactory(&ConnectProgressAdapter::Create);
    for (const bool modal : {true, false}) {
        SlowServer server;
        ASSERT_NE(server.port(), 0);
        ado::Connection slow;
        slow.setConnectionString(QStringLiteral("Provider=PostgreSQL Unicode;Data Source=127.0.0.1;Initial "
                                                "Catalog=QELROOT;User ID=QELDBA;Password=x;Port=%1")
                                     .arg(server.port()));
        slow.setConnectionTimeout(10);
        // A list already long enough to scroll: the new line is drawn in view all the same.
        list.clear();
        for (int i = 0; i < 200; ++i)
            list.addItem(QStringLiteral("earlier line %1").arg(i));
        list.resize(400, 120);
        list.show();
        QApplication::processEvents();

        PaintedBeforeServer painted(server, list);
        QString error;
        EXPECT_FALSE(ConnectTarget(slow, error, modal, nullptr));
        EXPECT_TRUE(server.reached()) << "the open waited on the server";
        EXPECT_TRUE(painted.window) << "modal " << modal;
        EXPECT_TRUE(painted.line) << "modal " << modal;
    }
    setConnectProgressFactory(nullptr);
}

// The window leaves the screen as soon as its connect has ended, and what it covered is painted
// again then, not when the caller's next blocking step lets events through.
TEST_F(ConnectProgressTest, TheWindowGoesAsSoonAsItsConnectEnds) {
    ConnectProgressAdapter progress;
    progress.showModeless();
    const auto windowShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("CommonUIConnectProgress") && w->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(windowShown());
    bool pendingHandled = false;
    QTimer::singleShot(0, [&] { pendingHandled = true; });
    progress.hide();
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(pendingHandled) << "events are processed as the window goes";

    // The quiet way of the per-facility connects: the window goes however the open ends.
    setConnectProgressFactory(&ConnectProgressAdapter::Create);
    EXPECT_THROW(OpenWithProgressWindow(unreachable), std::exception);
    setConnectProgressFactory(nullptr);
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(lines().isEmpty()) << "no activity lines";
}

TEST_F(ConnectProgressTest, UnarmedDialogOnlyShowsItself) {
    CommonUIConnectProgress dialog;
    dialog.show();
    QApplication::processEvents();
    dialog.Form_Activate();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.progressBar()->objectName(), QStringLiteral("ctlProgressVista"));
    QStringList texts;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Connecting to Vesk Oxil...")));
}

TEST_F(ConnectProgressTest, AdapterServesTheDatabaseLayersModalConnect) {
    ConnectProgressAdapter adapter;
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(adapter.connectModal(unreachable, error, nullptr));
    EXPECT_TRUE(error.contains(QStringLiteral(" - ")));
    EXPECT_NE(error, QStringLiteral("stale"));
    EXPECT_EQ(lines().constLast(), QStringLiteral("Failed to Connect to Vesk Oxil."));
}

} // namespace
