#pragma once

#include <QLocale>

// The default locale set for as long as this lives; the one before is put back after, even when
// a test stops half-way, so that no later test runs under a locale it did not ask for.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(before_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale before_;  // QLocale() is the default in force when this was made
};
