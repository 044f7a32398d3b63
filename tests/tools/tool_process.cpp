/*
 * Starts a program on Windows from a command line written for a POSIX shell. The line is cut into
 * words, each word is converted from UTF-8 and quoted again for the C runtime's parser, and the
 * child runs with its standard streams on files until it exits. Splitting words and normalising
 * line ends are plain string work built on every platform; the rest is Windows only.
 */
#include "tool_process.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace bcforge_test {
namespace fs = std::filesystem;

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that "" or '' still yields an empty argument. Quoted and
    // bare pieces that touch join into one word: a"b c"d gives ab cd.
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == ' ' || ch == '\t' || ch == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (ch == '\'') {
            const size_t end = line.find('\'', i + 1);
            word += line.substr(i + 1, end - i - 1);
            // An unclosed quote takes the rest of the line.
            i = end == std::string::npos ? line.size() : end;
        } else if (ch == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Thus "C:\sub\\" ends in a single backslash and the last quote closes the word,
                // while the backslash before "sub" stays as it is.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
                word += line[i];
            }
        } else {
            word += ch;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

namespace {

#ifdef _WIN32
std::wstring widen(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of zero as an error.
    if (utf8.empty()) return {};
    // The first call only measures. With an explicit length no terminating null is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back; quoted only when it must
// be, as a user would type it (the runtime expands wildcards only outside quotes).
void append_quoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are counted until the next
        // character is known: a\"b is written as a\\\"b, but a\b stays a\b.
        line.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += ch;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE open_inheritable(const fs::path& p, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable; the child can use it only because CreateProcessW is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

} // namespace

std::string text_lines(std::string text)
{
    // After the erase, at points to the line feed, so the search moves on. A lone carriage return
    // stays.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

#ifdef _WIN32
int run_program(const std::string& program, const std::string& args, const fs::path& cwd, const fs::path& out,
                const fs::path& err)
{
    std::wstring line;
    append_quoted(line, widen(program));
    for (const std::string& w : split_words(args)) {
        line += L' ';
        append_quoted(line, widen(w));
    }
    HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out_file = open_inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err_file = open_inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out_file;
    startup.hStdError = err_file;
    PROCESS_INFORMATION process{};
    int code;
    // Under a loaded emulator the start itself now and then fails with an internal error; the
    // program has not run then, so starting it again changes nothing it would see.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        // With no application name, the program is taken from the first word of the line. The
        // buffer must be writable, as CreateProcessW may change it.
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &startup,
                                 &process);
    }
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exit_code = 0;
        GetExitCodeProcess(process.hProcess, &exit_code);
        code = int(exit_code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        // Read before the CloseHandle calls, which could replace the error. Error 2, file not
        // found, gives 2002.
        code = 2000 + int(GetLastError());
    }
    CloseHandle(in);
    CloseHandle(out_file);
    CloseHandle(err_file);
    return code;
}
#endif

} // namespace bcforge_test
