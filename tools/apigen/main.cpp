// vorix-apigen: reads the API document and writes the C++ of the generated API client.
//
//   vorix-apigen --document openapi.json --output <folder> --schema-chunks <n>
//
// Exits non-zero, naming the schema, when the document holds something it cannot generate.
//
// ApiModel reads the document; each emitter writes one family of files from it into the output
// folder (SchemaEmitter: Components::Schemas; SampleEmitter: the round-trip test table). Another
// family (operations, the client) is one more emitter called here, with its outputs added to the
// custom command in API/Generated/CMakeLists.txt; the output file names must stay fixed so the
// build knows them before the tool runs.

#include "ApiModel.h"
#include "OperationEmitter.h"
#include "OutputFiles.h"
#include "SampleEmitter.h"
#include "SchemaEmitter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Generates the API client from the API document."));
    parser.addHelpOption();
    const QCommandLineOption documentOption(QStringLiteral("document"),
        QStringLiteral("The OpenAPI document."), QStringLiteral("file"));
    const QCommandLineOption outputOption(QStringLiteral("output"),
        QStringLiteral("Folder for the generated files."), QStringLiteral("folder"));
    const QCommandLineOption chunksOption(QStringLiteral("schema-chunks"),
        QStringLiteral("Number of schema source files."), QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption operationChunksOption(QStringLiteral("operation-chunks"),
        QStringLiteral("Number of operation source files."), QStringLiteral("n"),
        QStringLiteral("8"));
    parser.addOptions({ documentOption, outputOption, chunksOption, operationChunksOption });
    parser.process(app);

    const QString documentPath = parser.value(documentOption);
    const QString outputFolder = parser.value(outputOption);
    const int chunks = parser.value(chunksOption).toInt();
    if (documentPath.isEmpty() || outputFolder.isEmpty() || chunks < 1) {
        std::fputs("vorix-apigen: --document, --output and a positive --schema-chunks are needed\n",
            stderr);
        return 2;
    }

    try {
        QFile file(documentPath);
        if (!file.open(QIODevice::ReadOnly))
            throw Apigen::ModelError(QStringLiteral("cannot read ") + documentPath);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            throw Apigen::ModelError(QStringLiteral("%1 is not a JSON object: %2")
                                         .arg(documentPath, error.errorString()));
        }
        const Apigen::ApiModel model = Apigen::ApiModel::load(document.object());

        Apigen::OutputFiles files(outputFolder);
        Apigen::SchemaEmitter(model, chunks).writeTo(files);
        Apigen::SampleEmitter(model).writeTo(files);
        Apigen::OperationEmitter(model, document.object(),
            qMax(1, parser.value(operationChunksOption).toInt()))
            .writeTo(files);
        // The stamp tells the build that this run is complete even when no file changed.
        QFile stamp(outputFolder + QStringLiteral("/apigen.stamp"));
        if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Apigen::ModelError(QStringLiteral("cannot write the stamp file"));
        stamp.write(QByteArray::number(files.written().size()) + " files changed\n");
    } catch (const Apigen::ModelError& error) {
        std::fprintf(stderr, "vorix-apigen: %s: %s\n", qPrintable(documentPath), error.what());
        return 1;
    }
    return 0;
}
