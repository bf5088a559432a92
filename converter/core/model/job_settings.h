// The settings one job runs with, read from the settings file at the start of the job.
#pragma once

#include "profile.h"

#include <string>

namespace pixavo {

// Flags keep the number read, so that the report can show it; any value but 0 counts as set.
struct JobSettings {
    std::string source;
    std::string target;
    std::string temp_path;
    std::string move_path;

    int recurse = 0;
    int reproduce_path = 0;
    int reproduce_path_from_root = 0;
    int move = 0;
    int delete_source = 0;
    int reproduce_path_in_move = 0;
    int only_from_root = 0;

    int image_type = 1;
    int density = 150;
    int keep_proportions = 0;
    std::string size;

    int threads = 0; // conversions at once: 0 one per core, 1 one after another
    int adjoin = 0;  // TIFF and DCX jobs make one document of every source

    int bmp_type = 1;
    int bmp_compress = 1;

    int pdf_adjoin = 0; // one kind of job counts only the value 1 as set
    std::string pdf_name;
    int pdf_dpi = 72;

    int png_quality = 1;
    int png_progressive = 0;

    int ps_type = 1;
    int ps_compress_on = 1;
    int ps_compress = 1;
    int ps_adjoin = 0;

    int tiff_compress = 0;
    int tiff_dpi_v = 72;
    int tiff_dpi_h = 72;
    int tiff_black = 0;
    int tiff_adjoin = 0;
};

// Every key with the converter's default when it is absent.
JobSettings read_job_settings(const IniDocument& doc);

} // namespace pixavo
