// The headers nearly every test source includes, compiled once per test program: GoogleTest,
// and for the programs built on Qt's widgets the Qt classes their tests drive.
#pragma once

#include <gtest/gtest.h>

#if __has_include(<QtWidgets/QWidget>)
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#endif

#if __has_include(<QtTest/QTest>)
#include <QTest>
#endif
