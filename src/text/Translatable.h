// QEL_TRANSLATABLE: marks an English text of a layer below the window that the window shows translated. The
// program sees the text itself; scripts/update-translations.sh collects it into the interface's catalogue
// under context ("qel::editor" for the node actions), and the window looks it up there
// (QCoreApplication::translate(context, text)); a message with arguments is a TUserText (text/UserText.h).
// Any thread.
#pragma once

#define QEL_TRANSLATABLE(context, text) text
