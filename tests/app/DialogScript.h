#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

// Answers the modal dialogs that the code under test opens, in order, the way
// a user would: a file dialog gets a path (or is cancelled), a message box
// gets a click on one of its buttons (or Escape). Every dialog seen is
// recorded; a dialog beyond the script is recorded and rejected.
class DialogScript : public QObject {
public:
    DialogScript()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    // The next dialog is a file dialog: choose path, or cancel when it is empty.
    void chooseFile(const QString& path)
    {
        steps_.push_back([path](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files || path.isEmpty()) {
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            files->selectFile(path);
            static_cast<QDialog*>(files)->accept();  // public in QDialog, virtual
        });
    }

    // The next dialog is a message box: click the button with this text, or
    // press Escape when it is empty.
    void answer(const QString& button)
    {
        steps_.push_back([button](QWidget* dialog) {
            if (button.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
                if (candidate->text() == button) {
                    candidate->click();
                    return;
                }
            }
            static_cast<QDialog*>(dialog)->reject();
        });
    }

    // The next dialog is handed to act.
    void handle(std::function<void(QWidget*)> act) { steps_.push_back(std::move(act)); }

    bool finished() const { return steps_.empty(); }

    // "title|text" of each message box, "title|filters" of each file dialog
    // (filters joined by ";;"), the title of any other dialog.
    QStringList seen;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_ || !modal->isVisible())
            return;
        handled_ = modal;
        seen << Describe(modal);
        if (steps_.empty()) {
            seen.last().prepend("unexpected: ");
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        step(modal);
    }

    static QString Describe(QWidget* modal)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            return box->windowTitle() + "|" + box->text();
        if (auto* files = qobject_cast<QFileDialog*>(modal))
            return files->windowTitle() + "|" + files->nameFilters().join(";;");
        return modal->windowTitle();
    }

    QTimer timer_;
    QPointer<QWidget> handled_;
    std::deque<std::function<void(QWidget*)>> steps_;
};
