// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/DownloadSaveDialog.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqml.h>

#include <deque>

namespace quorvel::app {

// The download manager's save dialog, answered by the platform's dialogs in QML: a request
// raises `pending`, the view opens the dialog its `kind` names and reports back through accept()
// or reject(). Requests that arrive while one is open wait their turn. A chosen file that
// exists already is replaced only once the user says so: `replacing` rises with the question,
// answered through confirmReplace(); a "replace" request is that same question on its own.
class QmlSaveDialog : public QObject, public SaveDialog {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by WindowSession")
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // What the request at the front asks: "file", "folder" or "replace".
    Q_PROPERTY(QString kind READ kind NOTIFY pendingChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY pendingChanged)
    // The suggested name in the user's download folder.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY pendingChanged)
    Q_PROPERTY(QUrl folder READ folder CONSTANT)
    Q_PROPERTY(bool replacing READ replacing NOTIFY replacingChanged)
    // The name of the file the question is about.
    Q_PROPERTY(QString replacingName READ replacingName NOTIFY replacingChanged)

public:
    explicit QmlSaveDialog(QObject *parent = nullptr);
    // Unanswered requests are answered as cancelled.
    ~QmlSaveDialog() override;

    void chooseSaveLocation(const QString &suggestedName, Answer answer) override;
    void chooseFolder(Answer answer) override;
    void askReplace(const QString &path, Confirmation answer) override;

    bool pending() const { return !m_requests.empty(); }
    QString kind() const;
    QString suggestedName() const;
    QUrl suggestedFile() const;
    QUrl folder() const;
    bool replacing() const;
    QString replacingName() const;

    // The file (or, for "folder", the folder) the dialog chose, as a local-file URL or as the
    // bare path Qt's own dialog gives for a typed name; a relative path counts from
    // `dialogFolder` (else the suggested folder).
    Q_INVOKABLE void accept(const QUrl &file, const QUrl &dialogFolder = QUrl());
    Q_INVOKABLE void reject();
    // The answer to "replace it?". For a chosen file, yes saves there and no leaves the request
    // open to choose again; for a "replace" request, the answer goes to whoever asked.
    Q_INVOKABLE void confirmReplace(bool replace);

    // The local path a dialog's answer names, or nothing when it names no local file.
    static std::optional<QString> localPath(const QUrl &file, const QUrl &folder);

signals:
    void pendingChanged();
    void replacingChanged();
    // The user declined to replace: the dialog opens again on the same request.
    void chooseAgain();

private:
    void answer(std::optional<QString> path);
    void answerConfirmation(bool yes);

    struct Request {
        QString kind;
        QString suggestedName; // or, for "replace", the path
        Answer answer;
        Confirmation confirmation;
    };
    void push(Request request);
    // The front request has gone: the view sees pending fall and rise again for the next.
    void frontChanged();
    std::deque<Request> m_requests;
    QString m_replacing;
};

} // namespace quorvel::app
