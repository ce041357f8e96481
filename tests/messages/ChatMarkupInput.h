#pragma once
#include <QByteArray>
#include <QString>

// Runs one input of outside bytes through everything a chat bubble does with
// a text: the finders, the emoji converter, the markup parser (on the bytes
// as markup, and on the bytes escaped as the chat does), the label's layout
// and its pictures. Answers an empty text when every check held, else what
// failed. Shared by the replay test and the fuzz target.
QString runChatMarkupInput(const QByteArray& bytes);
