// The program's two message boxes, both captioned "Error Message": an error
// with an OK button and a question with Yes and No. Texts are formatted with
// printf rules and cut at 255 characters.
#pragma once

void ErrorMsg(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True when the user answers Yes.
bool AskYesNo(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A box with a caption of the caller's and an OK button, marked with a stop
// sign (stop set) or an information sign; texts as for ErrorMsg.
void NoticeMsg(const char *caption, bool stop, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Without a display nobody can answer: every box's text then goes to
// standard error and to logLine (when given), an error counts as
// acknowledged and a question as answered No.
void SetNoDisplay(bool noDisplay, void (*logLine)(const char *text));
