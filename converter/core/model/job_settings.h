// The settings one job runs with, read from the settings file at the start of the job.
#pragma once

#include "profile.h"
#include "settings_table.h"

#include <span>
#include <string>

namespace pixavo {

// Flags keep the number read, so that the report can show it; any value but 0 counts as set.
// Each member starts at the converter's default of its key.
struct JobSettings {
    std::string source;
    std::string target;
    std::string temp_path;
    std::string move_path;

    int recurse = settings::recurse.converter.number;
    int reproduce_path = settings::reproduce_path.converter.number;
    int reproduce_path_from_root = settings::reproduce_path_from_root.converter.number;
    int move = settings::move.converter.number;
    int delete_source = settings::delete_source.converter.number;
    int reproduce_path_in_move = settings::reproduce_path_in_move.converter.number;
    int only_from_root = settings::only_from_root.converter.number;

    int image_type = settings::image_type.converter.number;
    int density = settings::density.converter.number;
    int keep_proportions = settings::keep_proportions.converter.number;
    int only_shrink = settings::only_shrink.converter.number;
    std::string size;

    // Conversions at once: 0 one per core, 1 one after another.
    int threads = settings::threads.converter.number;
    // TIFF and DCX jobs make one document of every source.
    int adjoin = settings::adjoin.converter.number;
    // Pictures are turned upright by their EXIF orientation as they are read.
    int auto_orient = settings::auto_orient.converter.number;
    // Outputs carry no camera data; the colour profile stays, and pictures are turned upright
    // (turns_upright).
    int strip = settings::strip.converter.number;

    int bmp_type = settings::bmp_type.converter.number;
    int bmp_compress = settings::bmp_compress.converter.number;

    // 0: none, the library's own quality; a number outside 1 to 100 counts as none.
    int jpeg_quality = settings::jpeg_quality.converter.number;

    // One kind of job counts only the value 1 as set.
    int pdf_adjoin = settings::pdf_adjoin.converter.number;
    std::string pdf_name;
    int pdf_dpi = settings::pdf_dpi.converter.number;
    // Pages of single and combined PDFs hold their source's JPEG data as it is (without a resize).
    int pdf_keep_jpeg = settings::pdf_keep_jpeg.converter.number;

    int png_quality = settings::png_quality.converter.number;
    int png_progressive = settings::png_progressive.converter.number;

    int ps_type = settings::ps_type.converter.number;
    int ps_compress_on = settings::ps_compress_on.converter.number;
    int ps_compress = settings::ps_compress.converter.number;
    int ps_adjoin = settings::ps_adjoin.converter.number;

    int tiff_compress = settings::tiff_compress.converter.number;
    int tiff_dpi_v = settings::tiff_dpi_v.converter.number;
    int tiff_dpi_h = settings::tiff_dpi_h.converter.number;
    int tiff_black = settings::tiff_black.converter.number;
    int tiff_adjoin = settings::tiff_adjoin.converter.number;
};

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
