#pragma once
// Whether a widget lets an input method compose in it, asked the two ways Qt's input
// method support asks: the query event the platform's input context sends, and the
// query method it calls by name.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QInputMethodQueryEvent>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace tw::test {

// "true", "false" or "none" (no answer) for each way, as "event/method".
inline std::string InputMethodAnswers(QWidget* w) {
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(w, &query);
    QVariant byName;
    QMetaObject::invokeMethod(w, "inputMethodQuery", Qt::DirectConnection, Q_RETURN_ARG(QVariant, byName),
                              Q_ARG(Qt::InputMethodQuery, Qt::ImEnabled), Q_ARG(QVariant, QVariant()));
    auto text = [](const QVariant& v) { return v.isValid() ? (v.toBool() ? "true" : "false") : "none"; };
    return std::string(text(query.value(Qt::ImEnabled))) + "/" + text(byName);
}

// The answers expected of a widget that composes (or not), both ways alike.
inline std::string Composes(bool on) {
    return on ? "true/true" : "false/false";
}

}  // namespace tw::test
