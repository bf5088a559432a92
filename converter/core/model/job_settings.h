// The settings one job runs with, read from the settings file at the start of the job.
#pragma once

#include "profile.h"
#include "settings_table.h"

#include <span>
#include <string>

namespace pixavo {

// A member for each row of the settings table that a job holds (settings_table.h), named as the
// row is in code: a number or a text, starting at the converter's default of its key. Flags keep
// the number read, so that the report can show it; any value but 0 counts as set.
#define PIXAVO_JOB_MEMBER_number(name) int name = settings::name.converter.number;
#define PIXAVO_JOB_MEMBER_text(name) std::string name;
#define PIXAVO_JOB_MEMBER_none(name)
#define PIXAVO_JOB_MEMBER(name, member, ...) PIXAVO_JOB_MEMBER_##member(name)
struct JobSettings {
    PIXAVO_SETTINGS_ROWS(PIXAVO_JOB_MEMBER)
};
#undef PIXAVO_JOB_MEMBER
#undef PIXAVO_JOB_MEMBER_none
#undef PIXAVO_JOB_MEMBER_text
#undef PIXAVO_JOB_MEMBER_number

// The member of JobSettings that takes a key's value: a number, or a text.
struct JobField {
    const settings::Key& key;
    int JobSettings::*number = nullptr;
    std::string JobSettings::*text = nullptr;
};

// Every key a job reads, with its member.
std::span<const JobField> job_fields();

// Every key with the converter's default when it is absent.
JobSettings read_job_settings(const IniDocument& doc);

// The settings that decide what a job makes of a source and what it does with it afterwards, as
// one text: every key a job reads but the number of conversions at once and the temporary path,
// which only the report shows. Two jobs whose texts are equal make the same output of the same
// source and move or delete it the same way.
std::string output_settings_text(const JobSettings& settings);

// Whether pictures are turned upright by their EXIF orientation: asked for, or because the camera
// data, which holds the orientation, is removed (the picture would show turned otherwise).
bool turns_upright(const JobSettings& settings);

} // namespace pixavo
