#pragma once

#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"

#include <memory>

// Installs a fresh, empty settings store as gConfig for one test and restores the previous one.
class GlobalConfigScope {
public:
    GlobalConfigScope() : m_previous(gConfig), m_config(std::make_unique<QELConfiguration>()) {
        gConfig = m_config.get();
        // A test starts like a new process: every unusable number is named again.
        NumberSetting::ForgetReported();
    }
    ~GlobalConfigScope() { gConfig = m_previous; }
    GlobalConfigScope(const GlobalConfigScope&) = delete;
    GlobalConfigScope& operator=(const GlobalConfigScope&) = delete;

    QELConfiguration& config() { return *m_config; }

private:
    QELConfiguration* m_previous;
    std::unique_ptr<QELConfiguration> m_config;
};
