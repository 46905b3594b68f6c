// SPDX-License-Identifier: Apache-2.0
#include "model/JsonReader.h"

#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using quorvel::testing::J;
using namespace Qt::StringLiterals;

namespace {

// Hands small JSON envelopes to readApiResponse and checks what comes back: the status, errMsg,
// token and a typed data payload. Two outcomes are kept apart throughout: a broken envelope makes
// the whole read fail with a description, while a payload of the wrong shape leaves data empty and
// the read still succeeds. Slots ending in _data fill tables, and the slot of the same name runs
// once per row, fetching columns by name. The listing text defined here is sent as an object, as a
// string holding JSON, and in a damaged form.
const QByteArray kListing = J("{'files':[{'filename':'a','filesize':1,'modified':2,"
                              "'shared':true,'token':'t+=','isfolder':false}],"
                              "'storage':{'used':10,'remaining':90}}");

// Backslashes are doubled before quotes are escaped. In the other order the backslash put before
// each quote would itself be doubled, and the string would end early. For example {"a":1} becomes
// "{\"a\":1}".
QByteArray asJsonString(const QByteArray &json) {
    QByteArray escaped = json;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

} // namespace

class EnvelopeTest : public QObject {
    Q_OBJECT

private slots:
    // Success means the JSON value true or the text true in any letter case. Text is not trimmed,
    // and 1 does not count. Rows expecting false must still parse, because status() checks the
    // read before it compares.
    void status_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("success");
        QTest::addRow("true") << QByteArray("true") << true;
        QTest::addRow("false") << QByteArray("false") << false;
        QTest::addRow("text true") << QByteArray(J("'true'")) << true;
        QTest::addRow("text TRUE") << QByteArray(J("'TRUE'")) << true;
        QTest::addRow("text tRuE") << QByteArray(J("'tRuE'")) << true;
        QTest::addRow("text with trailing space") << QByteArray(J("'true '")) << false;
        QTest::addRow("text with leading space") << QByteArray(J("' true'")) << false;
        QTest::addRow("text yes") << QByteArray(J("'yes'")) << false;
        QTest::addRow("text 1") << QByteArray(J("'1'")) << false;
        QTest::addRow("number 1") << QByteArray("1") << false;
        QTest::addRow("null") << QByteArray("null") << false;
        QTest::addRow("object") << QByteArray(J("{'ok':true}")) << false;
        QTest::addRow("array") << QByteArray("[true]") << false;
    }

    void status() {
        QFETCH(QByteArray, status);
        QFETCH(bool, success);
        // The value is spliced in as raw JSON, so rows meant as text bring their own quotes.
        const auto read = readApiResponse<QString>(J("{'status':") + status + "}");
        QVERIFY(read);
        QCOMPARE(read->isSuccess(), success);
    }

    void statusKeepsText() {
        const auto read = readApiResponse<QString>(J("{'status':' Maybe '}"));
        QVERIFY(read);
        QVERIFY(read->status.isString());
        QCOMPARE(read->status.stringValue(), u" Maybe ");
        // A number is not a failure: it is stored as the boolean false, so 1 does not survive as a
        // number or as text.
        const auto number = readApiResponse<QString>(J("{'status':1}"));
        QVERIFY(number->status.isBool());
        QCOMPARE(number->status, StatusValue(false));
    }

    void onlyStatus() {
        const auto read = readApiResponse<ViewAllData>(J("{'status':true}"));
        QVERIFY(read);
        QVERIFY(read->isSuccess());
        QVERIFY(!read->data);
        QVERIFY(!read->errMsg);
        QVERIFY(!read->token);
    }

    // These rows damage the envelope itself: no status, a wrong type for errMsg or token, a top
    // level that is not an object, or bytes that are not JSON.
    void envelopeFailures_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("no status") << QByteArray(J("{'data':'x','errMsg':'e'}"));
        QTest::addRow("errMsg number") << QByteArray(J("{'status':true,'errMsg':42}"));
        QTest::addRow("token object") << QByteArray(J("{'status':true,'token':{}}"));
        QTest::addRow("top-level array") << QByteArray(J("[{'status':true}]"));
        QTest::addRow("top-level string") << QByteArray(J("'status'"));
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("html") << QByteArray("<html><body>500</body></html>");
    }

    void envelopeFailures() {
        QFETCH(QByteArray, json);
        const auto read = readApiResponse<LoginData>(json);
        QVERIFY(!read);
        QVERIFY(!read.error().description.isEmpty());
    }

    // An explicit null reads the same as a missing member, whereas a number in errMsg fails the
    // read.
    void nullMembersAreAbsent() {
        const auto read =
            readApiResponse<QString>(J("{'status':false,'errMsg':null,'token':null,'data':null}"));
        QVERIFY(read);
        QVERIFY(!read->errMsg && !read->token && !read->data);
    }

    void listingPayloadDirectOrAsText() {
        const auto direct =
            readApiResponse<ViewAllData>(J("{'status':true,'data':") + kListing + "}");
        const auto text = readApiResponse<ViewAllData>(J("{'status':true,'data':") +
                                                       asJsonString(kListing) + "}");
        QVERIFY(direct && text);
        // Two empty optionals compare equal, so without this check the comparison below would pass
        // even if both payloads had been dropped.
        QVERIFY(direct->data);
        QCOMPARE(direct->data, text->data);
        QCOMPARE(direct->data->files->at(0).token, std::optional<QString>(u"t+="_s));
        QCOMPARE(direct->data->storage->used, 10);
    }

    void badPayloadIsAbsentNotFatal_data() {
        QTest::addColumn<QByteArray>("data");
        QByteArray badEntry = kListing;
        // One flag turned from a boolean into text spoils its entry, and with it the whole
        // listing: data ends up empty, not shortened.
        badEntry.replace(J("'shared':true"), J("'shared':'true'"));
        QTest::addRow("one malformed entry") << badEntry;
        QTest::addRow("same as text") << asJsonString(badEntry);
        QTest::addRow("text that is not JSON") << QByteArray(J("'not json'"));
        QTest::addRow("number") << QByteArray("5");
        QTest::addRow("array") << QByteArray("[]");
        QTest::addRow("storage incomplete") << QByteArray(J("{'storage':{'used':1}}"));
    }

    void badPayloadIsAbsentNotFatal() {
        QFETCH(QByteArray, data);
        const auto read =
            readApiResponse<ViewAllData>(J("{'status':true,'errMsg':'m','data':") + data + "}");
        QVERIFY(read);
        QVERIFY(read->isSuccess());
        QVERIFY(!read->data);
        // The message sent beside the bad payload must survive it.
        QCOMPARE(read->errMsg, std::optional<QString>(u"m"_s));
    }

    void textPayload() {
        const auto text = readApiResponse<QString>(J("{'status':true,'data':'abc'}"));
        QCOMPARE(text->data, std::optional<QString>(u"abc"_s));
        // A text payload is taken as it is, not parsed a second time.
        const auto quoted = readApiResponse<QString>(J("{'status':true,'data':'\\'abc\\''}"));
        QCOMPARE(quoted->data, std::optional<QString>(u"\"abc\""_s));
        // A number is not turned into the text "5"; data stays empty and the envelope still reads.
        const auto number = readApiResponse<QString>(J("{'status':true,'data':5}"));
        QVERIFY(number);
        QVERIFY(!number->data);
    }

    void loginTokens() {
        const auto read = readApiResponse<LoginData>(
            J("{'status':'true','token':'top','data':{'token':'inner'}}"));
        QVERIFY(read);
        // The envelope's token and the one inside data are separate values, and neither overwrites
        // the other.
        QCOMPARE(read->token, std::optional<QString>(u"top"_s));
        QCOMPARE(read->data->token, std::optional<QString>(u"inner"_s));
    }

    void folderTree() {
        const auto read = readApiResponse<DirectoryStructure>(
            J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':[{'name':'A'}]}}}"));
        QVERIFY(read && read->data && read->data->structure);
        QCOMPARE(read->data->structure->subdirs->at(0).name, u"A");
        // An empty object is a valid payload here because structure is optional, so data is
        // present while structure is not.
        const auto none = readApiResponse<DirectoryStructure>(J("{'status':true,'data':{}}"));
        QVERIFY(none->data);
        QVERIFY(!none->data->structure);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(EnvelopeTest)
#include "tst_envelope.moc"
