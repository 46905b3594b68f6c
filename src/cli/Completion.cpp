// SPDX-License-Identifier: Apache-2.0
// completion and the hidden __complete that the scripts call for entry names.
#include "cli/Completion.h"

#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DriveListing.h"
#include "cli/DrivePaths.h"

#include "browser/FolderPaths.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Commands whose first argument is an entry of the drive.
const QStringList &driveCommands() {
    // Builds the completion scripts for three shells from the command table and answers the
    // question two of them ask back. Each script builder walks allCommands(), leaves out names
    // starting with "__" and writes the commands and options into shell text. At completion time
    // the bash and zsh scripts run "quorvel-cli __complete" with the typed prefix, and complete()
    // lists the folder and prints one matching entry per line. That line format is a contract
    // between complete() and the scripts, so both sides have to change together.
    static const QStringList names{u"ls"_s,    u"mkdir"_s,   u"mv"_s,   u"rm"_s,
                                   u"share"_s, u"unshare"_s, u"link"_s, u"get"_s};
    return names;
}

QStringList visibleCommands() {
    QStringList names;
    for (const Command &command : allCommands()) {
        if (!command.name.startsWith(u"__"))
            names << command.name;
    }
    return names;
}

// Every spelling of every option a command takes, the common ones included.
QStringList optionWords(const Command &command) {
    QStringList words;
    QList<QCommandLineOption> options = command.options;
    // A command's own list lacks these two because setUpParser() adds them to the parser
    // separately. The descriptions are empty since only the names are read here.
    options << QCommandLineOption({u"q"_s, u"quiet"_s}, QString())
            << QCommandLineOption({u"h"_s, u"help"_s}, QString());
    for (const QCommandLineOption &option : std::as_const(options)) {
        // A one-letter name gets one dash and a longer one two, so {"q", "quiet"} gives "-q" and
        // "--quiet".
        for (const QString &name : option.names())
            words << (name.size() == 1 ? u"-"_s : u"--"_s) + name;
    }
    words << u"--api-root"_s << u"--scramble-offset"_s << u"--share-link-root"_s << u"--ca-cert"_s;
    return words;
}

// A single-quoted shell string can't contain a single quote, so each one closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'. `text` is taken by value because
// replace() edits in place.
QString singleQuoted(QString text) {
    return u'\'' + text.replace(u'\'', u"'\\''"_s) + u'\'';
}

QString bashScript() {
    QString options;
    for (const Command &command : allCommands()) {
        // Writes one arm of the script's case statement, such as ls) words='-q --quiet ...' ;;
        // with the option words as a single quoted string that compgen splits at spaces.
        if (!command.name.startsWith(u"__"))
            options += u"        "_s + command.name + u") words="_s +
                       singleQuoted(optionWords(command).join(u' ')) + u" ;;\n"_s;
    }
    // The loop reads the words before the cursor: the first plain word is the command, and
    // `position` counts the plain words after it. Drive names are offered only at position 0, the
    // first argument. IFS is set to a line break so that a name with spaces stays one candidate.
    // When the only candidate is a folder, nospace keeps the cursor right after its "/" so the
    // path can be typed on. With no candidates, "-o default" falls back to the shell's own file
    // completion.
    return uR"SH(# bash completion for quorvel-cli
_quorvel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} command="" position=0 i words
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --api-root|--scramble-offset|--share-link-root|--ca-cert|--ca-certificates) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((position++)); fi ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W ')SH"_s +
           visibleCommands().join(u' ') + uR"SH(' -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        case $command in
)SH"_s + options +
           uR"SH(        *) words="" ;;
        esac
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return
    fi
    case $command in
        completion) COMPREPLY=($(compgen -W 'bash zsh fish' -- "$cur")) ;;
        )SH"_s +
           driveCommands().join(u'|') + uR"SH()
            if ((position == 0)); then
                local IFS=$'\n'
                COMPREPLY=($(command quorvel-cli __complete "$cur" 2>/dev/null))
                [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
            fi ;;
    esac
}
complete -o default -o filenames -F _quorvel_cli quorvel-cli
)SH"_s;
}

QString zshScript() {
    QString described;
    QString options;
    for (const Command &command : allCommands()) {
        if (command.name.startsWith(u"__"))
            continue;
        // _describe splits each item at its first unescaped colon into name and description, so
        // colons in the summary are escaped: "Note: x" becomes "Note\: x". The summary is copied
        // first because replace() would change it in place, and `command` is const.
        described +=
            u"        "_s +
            singleQuoted(command.name + u':' + QString(command.summary).replace(u':', u"\\:"_s)) +
            u'\n';
        options += u"        "_s + command.name + u") compadd -- "_s +
                   optionWords(command).join(u' ') + u" ;;\n"_s;
    }
    // Words count from 1 in zsh and the first is the program, so the loop starts at 2 where the
    // bash one starts at 1. The helper's output is split at line breaks, then divided into entries
    // that end in "/" and the rest. Folders are added with an empty suffix, so no space follows
    // them. The last test registers the function only if compdef exists, which needs zsh's
    // completion system to be loaded.
    return uR"SH(#compdef quorvel-cli
# zsh completion for quorvel-cli
_quorvel_cli() {
    local -a commands
    commands=(
)SH"_s + described +
           uR"SH(    )
    local command="" position=0 i
    for ((i = 2; i < CURRENT; i++)); do
        case ${words[i]} in
            --api-root|--scramble-offset|--share-link-root|--ca-cert|--ca-certificates) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; else ((position++)); fi ;;
        esac
    done
    if [[ -z $command ]]; then
        _describe 'command' commands
        return
    fi
    if [[ $PREFIX == -* ]]; then
        case $command in
)SH"_s + options +
           uR"SH(        esac
        return
    fi
    case $command in
        completion) compadd -- bash zsh fish ;;
        )SH"_s +
           driveCommands().join(u'|') + uR"SH()
            if ((position == 0)); then
                local -a entries folders files
                entries=(${(f)"$(command quorvel-cli __complete "$PREFIX" 2>/dev/null)"})
                folders=(${(M)entries:#*/})
                files=(${entries:#*/})
                compadd -S '' -- $folders
                compadd -- $files
            else
                _files
            fi ;;
        *) _files ;;
    esac
}
if (( $+functions[compdef] )); then
    compdef _quorvel_cli quorvel-cli
fi
)SH"_s;
}

QString fishScript() {
    // The "-f" turns local file names off for the whole program; the rule near the end turns them
    // back on with "-F" for the commands that name local files.
    QString text = u"# fish completion for quorvel-cli\ncomplete -c quorvel-cli -f\n"_s;
    const QString commands = visibleCommands().join(u' ');
    for (const Command &command : allCommands()) {
        if (command.name.startsWith(u"__"))
            continue;
        // All three values go into one arg() call, which substitutes them in a single pass.
        // Chained calls would treat a "%2" inside an inserted text as a placeholder.
        text += u"complete -c quorvel-cli -n \"not __fish_seen_subcommand_from %1\" -a %2 -d %3\n"_s
                    .arg(commands, command.name, singleQuoted(command.summary));
        QList<QCommandLineOption> options = command.options;
        options << QCommandLineOption({u"q"_s, u"quiet"_s}, u"No progress and no notices."_s)
                << QCommandLineOption({u"h"_s, u"help"_s}, u"Describe the command."_s);
        for (const QCommandLineOption &option : std::as_const(options)) {
            QString spelling;
            // All names of an option share one rule, so {"q", "quiet"} gives " -s q -l quiet" and
            // fish shows them as one option with one description.
            for (const QString &name : option.names())
                spelling += (name.size() == 1 ? u" -s "_s : u" -l "_s) + name;
            text +=
                u"complete -c quorvel-cli -n \"__fish_seen_subcommand_from %1\"%2 -d %3\n"_s.arg(
                    command.name, spelling, singleQuoted(option.description()));
        }
    }
    text += u"complete -c quorvel-cli -n \"__fish_seen_subcommand_from put get get-shared\" -F\n"
            "complete -c quorvel-cli -n \"__fish_seen_subcommand_from completion\" -a 'bash zsh "
            "fish'\n"_s;
    return text;
}

void completion(CliContext &context, const Invocation &invocation) {
    // at(0) needs an argument to be there, which is why the table below declares a minimum of one
    // for this command.
    const auto script = completionScript(invocation.arguments.at(0));
    if (!script)
        return context.usage(u"completion: the shells are bash, zsh and fish"_s);
    context.out() << *script;
    context.finish(Success);
}

// The entries under the typed prefix, folders with a "/" after them; silent on any failure, as
// a completion must be.
void complete(CliContext &context, const Invocation &invocation) {
    // value(0) gives an empty string when no prefix was passed, which the declared minimum of zero
    // permits; the root folder is then listed in full.
    const QString typed = invocation.arguments.value(0);
    const qsizetype slash = typed.lastIndexOf(u'/');
    // "docs/re" splits into "docs/" and "re". Without a slash the index is -1, so the folder part
    // is empty and mid(0) below keeps the whole text as the name.
    const QString folderPart = slash < 0 ? QString() : typed.left(slash + 1);
    const QString namePart = typed.mid(slash + 1);
    // Ends with Success and no output instead of calling requireToken(), which would print a
    // sign-in hint in the middle of the user's typing.
    if (!context.auth()->hasToken())
        return context.finish(Success);
    // The parts are captured by value because the reply arrives after this function has returned.
    // If the listing fails, the handler doesn't run and listFolder() finishes the context; its
    // message goes to standard error, which the scripts discard.
    listFolder(context, context.auth()->token(), folderPathFromArgument(folderPart),
               [&context, folderPart, namePart](const QList<FileInfo> &files) {
                   for (const FileInfo &file : files) {
                       // A name holding a line break would reach the scripts as two entries, so it
                       // is left out.
                       if (!file.filename.startsWith(namePart) || file.filename.contains(u'\n'))
                           continue;
                       // The folder part is repeated as typed, not in its cleaned form, because
                       // the shell compares candidates with the typed word: "/docs/re" must get
                       // "/docs/report", not "docs/report".
                       context.out() << folderPart << file.filename
                                     << (file.isfolder ? u"/"_s : QString()) << '\n';
                   }
                   context.finish(Success);
               });
}

} // namespace

// The match is exact and case-sensitive, so "Bash" gets nothing and ends as a usage error in
// completion().
std::optional<QString> completionScript(const QString &shell) {
    if (shell == u"bash")
        return bashScript();
    if (shell == u"zsh")
        return zshScript();
    if (shell == u"fish")
        return fishScript();
    return std::nullopt;
}

// The fields are filled by position: after the summary come the minimum and maximum argument
// counts and whether a session is needed. Printing a script needs none, so it works before signing
// in.
QList<Command> completionCommands() {
    return {
        {u"completion"_s,
         u"bash|zsh|fish"_s,
         u"Print the shell completion script for bash, zsh or fish."_s,
         1,
         1,
         false,
         {},
         completion},
        {u"__complete"_s,
         u"PREFIX"_s,
         u"Entry names for the completion scripts."_s,
         0,
         1,
         true,
         {},
         complete},
    };
}

} // namespace quorvel::cli
