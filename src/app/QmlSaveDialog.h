#pragma once

#include "transfers/DownloadSaveDialog.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqml.h>

#include <deque>

namespace quorvel::app {

// The download manager's save dialog, answered by the platform's file dialog in QML: a request
// raises `pending`, the view opens its dialog with `suggestedFile` and reports back through
// accept() or reject(). Requests that arrive while one is open wait their turn.
class QmlSaveDialog : public QObject, public SaveDialog {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by WindowSession")
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // What the request at the front asks: "file", "folder" or "replace".
    Q_PROPERTY(QString kind READ kind NOTIFY pendingChanged)
    // For "replace": the file that is there already.
    Q_PROPERTY(QString replacePath READ replacePath NOTIFY pendingChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY pendingChanged)
    // The suggested name in the user's download folder.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY pendingChanged)
    Q_PROPERTY(QUrl folder READ folder CONSTANT)

public:
    explicit QmlSaveDialog(QObject *parent = nullptr);
    // Unanswered requests are answered as cancelled.
    ~QmlSaveDialog() override;

    void chooseSaveLocation(const QString &suggestedName, Answer answer) override;
    void chooseFolder(Answer answer) override;
    void confirmReplace(const QString &path, Confirmation answer) override;

    bool pending() const { return !m_requests.empty(); }
    QString suggestedName() const;
    QUrl suggestedFile() const;
    QUrl folder() const;
    QString kind() const;
    QString replacePath() const;

    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void reject();
    // The answer to "replace".
    Q_INVOKABLE void confirm(bool replace);

signals:
    void pendingChanged();

private:
    void answer(std::optional<QString> path);

    struct Request {
        QString kind;
        QString suggestedName; // or, for "replace", the path
        Answer answer;
        Confirmation confirmation;
    };
    void push(Request request);
    std::deque<Request> m_requests;
};

} // namespace quorvel::app
