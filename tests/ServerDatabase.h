#pragma once

// A database of its own on the test server that ./test.sh starts (VELMORA_TEST_PG), dropped
// afterwards; unavailable when no server is named.
#include <QCoreApplication>
#include <QString>

#include "store/pg/PgConnection.h"

class ServerDatabase {
public:
    ServerDatabase() {
        admin_ = qEnvironmentVariable("VELMORA_TEST_PG");
        if (admin_.isEmpty()) return;
        // Tests run in processes side by side: the process and a count keep the names apart.
        static int made = 0;
        name_ = QStringLiteral("velmora_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        PgConnection(admin_).Execute(QStringLiteral("create database ") + name_);
        address_ = admin_.left(admin_.lastIndexOf(u'/') + 1) + name_;
    }
    ~ServerDatabase() {
        if (name_.isEmpty()) return;
        try {
            PgConnection(admin_).Execute(QStringLiteral("drop database if exists %1 with (force)").arg(name_));
        } catch (...) {
            // The cluster goes with the test run.
        }
    }
    bool Available() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }

private:
    QString admin_, name_, address_;
};

