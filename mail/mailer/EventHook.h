#pragma once
// A watcher that hands the events of the objects it is installed on to a function, so a window
// can react to a control's mouse, keys or size from the file that owns that behaviour.
#include <QObject>
#include <functional>

class EventHook : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject* watched, QEvent* e)>;
    EventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return handler_(watched, e); }

private:
    Handler handler_;
};
