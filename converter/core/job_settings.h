// The settings one job runs with, read from the settings file at the start of the job.
#pragma once

#include "profile.h"

#include <string>

namespace pixavo {

struct JobSettings {
    std::string source;
    std::string target;
    std::string temp_path;
    std::string move_path;

    bool recurse = false;
    bool reproduce_path = false;
    bool reproduce_path_from_root = false;
    bool move = false;
    bool delete_source = false;
    bool reproduce_path_in_move = false;
    bool only_from_root = false;

    int image_type = 1;
    int density = 150;
    bool keep_proportions = false;
    std::string size;

    int bmp_type = 1;
    bool bmp_compress = true;

    int pdf_adjoin = 0; // kept as a number: one kind of job counts only the value 1 as set
    std::string pdf_name;
    int pdf_dpi = 72;

    int png_quality = 1;
    bool png_progressive = false;

    int ps_type = 1;
    bool ps_compress_on = true;
    int ps_compress = 1;
    bool ps_adjoin = false;

    int tiff_compress = 0;
    int tiff_dpi_v = 72;
    int tiff_dpi_h = 72;
    bool tiff_black = false;
    bool tiff_adjoin = false;
};

// Every key with the converter's default when it is absent.
JobSettings read_job_settings(const IniDocument& doc);

} // namespace pixavo
