#include "ui/CommonNTSERVICEWindow.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELLoggerTXT.h"
#include "import/CommonNTSERVICE.h"
#include "import/CommonNTSERVICEStopSignals.h"
#include "import/ImportCommands.h"
#include "import/source/ProgramRunLimit.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

CommonNTSERVICEWindow::CommonNTSERVICEWindow(QWidget* parent)
    : QWidget(parent), m_scheduler(new CommonNTSERVICE(this)) {
    setWindowTitle(QStringLiteral("NTSERVICE MODE"));
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("Command1"));
    m_end = new QPushButton(QStringLiteral("end"), this);
    m_end->setObjectName(QStringLiteral("Command2"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stop);
    layout->addWidget(m_end);
    connect(m_stop, &QPushButton::clicked, this, &CommonNTSERVICEWindow::Command1_Click);
    connect(m_end, &QPushButton::clicked, this, &CommonNTSERVICEWindow::Command2_Click);
    m_scheduler->Form_Load();
}

CommonNTSERVICEWindow::~CommonNTSERVICEWindow() = default;

void CommonNTSERVICEWindow::RunNTService() {
    m_scheduler->RunNTService(this);
}

void CommonNTSERVICEWindow::Command1_Click() {
    m_scheduler->Command1_Click();
}

void CommonNTSERVICEWindow::Command2_Click() {
    ProgramLog::Line(QStringLiteral("Service mode ended by the 'end' button."));
    // "end" ends at once: a running import is abandoned where it stands (its facility's last
    // run is not yet stored, so the next run reads the same range again).
    if (ImportCommands::ImportRunning()) {
        if (gLogger != nullptr)
            gLogger->closeLog();
        std::_Exit(0);
    }
    QCoreApplication::exit(0);
}

int CommonNTSERVICEWindow::StartServiceMode() {
    CommonNTSERVICEWindow window;
    gServiceScheduler = &window.scheduler();
    window.setWindowTitle(ProgramInfo::ProductNumber);
    window.show();

    // A service manager stops the service with SIGTERM: turn the timer off and leave the event
    // loop; an import that runs is finished first (the loop is left when it returns), but a
    // conversion in progress is ended and no further one starts, so the stop is not held by the
    // helper: the files not converted stay for the next run.
    bool stopRequested = false;
    CommonNTSERVICEStopSignals stopSignals([&window, &stopRequested](int signalNumber) {
        stopRequested = true;
        ProgramRunLimit::RequestStop();
        ProgramLog::Line(QStringLiteral("Service stop requested (signal %1).").arg(signalNumber) +
                         (ImportCommands::ImportRunning()
                              ? QStringLiteral(" The running import is finished first.")
                              : QString()));
        window.scheduler().Command1_Click();
        QCoreApplication::exit(0);
    });
    if (!stopSignals.isInstalled())
        ProgramLog::Line(
            QStringLiteral("Unable to install the stop-signal handlers; the service ends only when killed."));

    window.RunNTService();
    // A stop, or an end for connects that are stuck, during the first tick came before the loop
    // could be told to end.
    const int ended = window.scheduler().EndCode();
    const int code = stopRequested ? 0 : ended >= 0 ? ended : QApplication::exec();
    ProgramLog::Line(QStringLiteral("Service mode ended."));
    gServiceScheduler = nullptr;
    return code;
}
