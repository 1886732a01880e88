#pragma once
// Widgets and actions found by their object names, as a user finds them by their
// captions: tests do not reach into a window's members.

#include <gtest/gtest.h>
#include <QObject>
#include <QString>

namespace tw::test {

template <class T>
T* Child(const QObject* window, const char* objectName) {
    T* child = window->findChild<T*>(QString::fromLatin1(objectName));
    if (!child) ADD_FAILURE() << "no " << objectName << " in " << window->objectName().toStdString();
    return child;
}

}  // namespace tw::test
