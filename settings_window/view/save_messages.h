// The message boxes of a save: what each notice of save_settings says, captioned
// "Pixavo_imgmill", and the refusal of a settings file that is not to be used.
#pragma once

#include "message_box.h"
#include "model/save_settings.h"

#include <string>

namespace pixavo {

// The message box of a notice.
Message save_notice_message(const SaveNotice& notice);

namespace save_message {
// The settings file is not to be used (settings_files): the sentence that names it and says why.
Message refused(const std::string& refusal);
} // namespace save_message

} // namespace pixavo
