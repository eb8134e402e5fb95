#pragma once

#include <QString>

// Lines an operator needs once per start, not at every run (the journal would fill with them): an
// import folder open to all, another account's helper lock, a key the program does not know, a run
// window that ends before it starts. Each caller names what it tells by a key of its own.
class OncePerProcess {
public:
    // True the first time key is met in this process, false ever after.
    static bool First(const QString& key);
    // Forgets every key (each test starts like a new process).
    static void Forget();
};
