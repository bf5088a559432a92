#include "model/job_settings.h"

#include "output_formats.h"
#include "settings_access.h"

namespace pixavo {
namespace {

// Every row a job holds, with its member, in the table's order.
#define PIXAVO_JOB_FIELD_number(name) JobField{settings::name, &JobSettings::name, nullptr},
#define PIXAVO_JOB_FIELD_text(name) JobField{settings::name, nullptr, &JobSettings::name},
#define PIXAVO_JOB_FIELD_none(name)
#define PIXAVO_JOB_FIELD(name, member, ...) PIXAVO_JOB_FIELD_##member(name)
constexpr JobField fields[] = {PIXAVO_SETTINGS_ROWS(PIXAVO_JOB_FIELD)};
#undef PIXAVO_JOB_FIELD
#undef PIXAVO_JOB_FIELD_none
#undef PIXAVO_JOB_FIELD_text
#undef PIXAVO_JOB_FIELD_number

// A job reads every key it holds; a text member holds a text, a folder or a size, a number member
// any other kind.
consteval bool members_fit_their_rows() {
    for (const JobField& field : fields) {
        const settings::Kind kind = field.key.kind;
        const bool text_kind = kind == settings::Kind::text || kind == settings::Kind::folder ||
                               kind == settings::Kind::size;
        if (!field.key.converter.read || text_kind != (field.text != nullptr)) {
            return false;
        }
    }
    return true;
}
static_assert(members_fit_their_rows(), "a job settings member does not fit its row");

} // namespace

std::span<const JobField> job_fields() {
    return fields;
}

JobSettings read_job_settings(const IniDocument& doc) {
    JobSettings s;
    for (const JobField& field : fields) {
        if (field.text != nullptr) {
            s.*field.text = settings::read_string(doc, field.key);
        } else {
            s.*field.number = settings::read(doc, field.key);
        }
    }
    // The one document name the settings hold, for a combined PDF, TIFF or DCX: read only for a
    // job that makes one.
    const OutputFormat* format = find_output_format(s.image_type);
    const bool adjoining_pages =
        s.adjoin != 0 && format != nullptr && format->document == DocumentKind::joined;
    if (s.pdf_adjoin == 0 && !adjoining_pages) {
        s.pdf_name.clear();
    }
    return s;
}

std::string output_settings_text(const JobSettings& settings) {
    std::string text;
    for (const JobField& field : fields) {
        // How many conversions run at once and the folder the report names change nothing a
        // job makes.
        if (&field.key == &settings::threads || &field.key == &settings::temp_path) {
            continue;
        }
        text += field.key.section;
        text += '/';
        text += field.key.name;
        text += '=';
        text +=
            field.text != nullptr ? settings.*field.text : std::to_string(settings.*field.number);
        text += '\n';
    }
    return text;
}

bool turns_upright(const JobSettings& settings) {
    return settings.auto_orient != 0 || settings.strip != 0;
}

} // namespace pixavo
