// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "system_help.h"

namespace {

// Qt's documented standard options, and those its X11 platform takes: QApplication removes the
// ones it handles from the command line. A value follows the option or, as "-style=fusion",
// comes after "=".
struct QtOption {
    const char* name;
    bool takes_value;
};
// Names stand here without their dash, as QCommandLineOption wants them. The flag must match how
// Qt reads the option: were "style" marked false, "-style fusion" would leave "fusion" behind as
// an unexpected argument.
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"testability", false},
    // X11 only
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
};

// Leaves device and serial empty, so only a Run request carries a board choice.
CommandLineRequest Said(CommandLineRequest::Kind kind, const QString& text) {
    CommandLineRequest request;
    request.kind = kind;
    request.text = text;
    return request;
}

CommandLineRequest Read(const QStringList& arguments, bool qt_options_allowed) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Control panel for the USB RGB LED demo board (1FC9:0003).\n"
        "Qt's standard options, such as -platform NAME, -style NAME and -reverse, are accepted "
        "too."));
    // Qt's options are single-dash words: "-reverse" must not read as "-r -e -v ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all describes Qt's options only once a display is open.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    // --version only: -v is --verbose in rgb-led-ctl, and the two programs' letters agree.
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption device(QStringLiteral("device"), DeviceOptionHelp(),
                                    QStringLiteral("path"));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("Claim only the board with this serial number, on whichever node: one "
                       "window per board in a lab (rgb-led-ctl list shows the serials)."),
        QStringLiteral("serial"));
    const QCommandLineOption independent(
        QStringLiteral("independent"),
        QStringLiteral("Open a window of its own even when a panel drives the board already "
                       "(without it, that panel's window is raised instead)."));
    parser.addOption(device);
    parser.addOption(serial);
    parser.addOption(independent);
    if (qt_options_allowed) {
        for (const QtOption& qt : kQtOptions) {
            QCommandLineOption option(QString::fromLatin1(qt.name));
            if (qt.takes_value) option.setValueName(QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }

    if (!parser.parse(arguments)) {
        QString mistake = parser.errorText();
        if (parser.unknownOptionNames().contains(QStringLiteral("v"))) {
            mistake = QStringLiteral("Unknown option 'v': --version prints the version.");
        }
        return Said(CommandLineRequest::Mistake, mistake);
    }
    if (parser.isSet(help)) {
        // Qt takes the program's name from the application object, which may not exist yet.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QCoreApplication::applicationName());
        return Said(CommandLineRequest::Help, text);
    }
    if (parser.isSet(version)) {
        return Said(CommandLineRequest::Version, QCoreApplication::applicationName() + ' ' +
                                                     QCoreApplication::applicationVersion() + '\n');
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Said(
            CommandLineRequest::Mistake,
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]));
    }
    CommandLineRequest run;
    for (const auto& [option, target] : {std::pair{&device, &run.device}, {&serial, &run.serial}}) {
        // Given twice, the last value wins, as in rgb-led-ctl.
        const QStringList values = parser.values(*option);
        if (!values.isEmpty() && values.constLast().isEmpty()) {
            return Said(CommandLineRequest::Mistake,
                        QStringLiteral("--%1 takes a value that is not empty.")
                            .arg(option->names().constFirst()));
        }
        if (!values.isEmpty()) *target = values.constLast();
    }
    run.independent = parser.isSet(independent);
    return run;
}

}  // namespace

CommandLineRequest ReadCommandLine(const QStringList& arguments) {
    return Read(arguments, true);
}

// --device and --serial are read afresh here, so the result is complete without the one from
// ReadCommandLine().
CommandLineRequest ReadRemainingCommandLine(const QStringList& arguments) {
    return Read(arguments, false);
}
