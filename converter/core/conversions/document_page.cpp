#include "conversions/document_page.h"

#include "conversions/source_conversion.h"
#include "file_io.h"
#include "formats/format_table.h"
#include "formats/option_vector.h"
#include "output_formats.h"
#include "path_rules.h"
#include "placing/output_writer.h"
#include "placing/temporary_files.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <utility>

namespace pixavo {

namespace {

// The writer a page of a document of `format` is written with: the one a single conversion into a
// file of the format's extension gets.
std::string page_writer(const JobSettings& settings, const OutputFormat& format) {
    const std::string named = output_writer_name(format, settings);
    if (!named.empty()) {
        return named;
    }
    return std::string(format_rules(format).document->page_writer);
}

// Makes the new file `plan.output` and a stream into it; `fill(stream, folder, name)` writes the
// page into the stream (the file is `name` in the open folder `folder`), finishes the stream and
// says why it failed.
template <typename Fill> Result<std::string> write_page_file(const SourcePlan& plan, Fill fill) {
    const PathParts parts = split_path(plan.output);
    const std::string name = parts.base + parts.extension;
    UniqueFd folder(
        ::open(folder_of(plan.output).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd fd(folder ? ::openat(folder.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)
                       : -1);
    const auto unwritten = [&plan](int error) {
        return fail(failure_message("unable to write image", plan.output, error), error);
    };
    if (!fd) {
        return unwritten(errno);
    }
    OutputStream stream(fd.get());
    if (!stream.opened()) {
        return unwritten(stream.opened().error().code);
    }
    if (Result<> filled = fill(stream, folder.get(), name); !filled) {
        return fail(std::move(filled.error()));
    }
    return plan.output;
}

// Writes the images into the new file `plan.output`. The library writes into a stream opened
// here and sees the file only under a descriptor name, so it interprets nothing of the user's
// folder names.
Result<std::string> write_page(ImageInfo* info, magick::ImageList& images, const SourcePlan& plan) {
    return write_page_file(
        plan, [&](OutputStream& stream, int folder, const std::string& name) -> Result<> {
            const std::string library_name =
                plan.writer + ":/proc/self/fd/" + std::to_string(folder) + "/" + name;
            info->file = stream.file();
            const bool written = write_images(info, images, library_name);
            info->file = nullptr;
            const Result<> finished = stream.finish();
            if (!written || !finished) {
                return fail(write_failure(images, plan.output, finished));
            }
            return {};
        });
}

// The page's vector, and how its input is read: a page of a streamed document (a PDF) is one input
// of the document's vector, read as its own file with fresh settings; a page of a joined one (a
// TIFF or DCX) is a single conversion's vector.
struct PageRecipe {
    OptionVector vector;
    ConversionKind kind;
};

PageRecipe page_recipe(const JobSettings& settings, const SourcePlan& plan) {
    if (plan.format->document == DocumentKind::streamed) {
        return {combined_vector({plan.source}, settings.pdf_dpi, plan.output),
                ConversionKind::PdfPage};
    }
    return {settings_vector(*plan.format, settings, plan.source, plan.output),
            ConversionKind::Single};
}

} // namespace

SourcePlan page_plan(const JobSettings& settings, const OutputFormat& format,
                     const std::string& source, const std::string& page_file) {
    SourcePlan plan;
    plan.source = source;
    plan.format = &format;
    plan.writer = page_writer(settings, format);
    plan.output = page_file;
    plan.page = true;
    return plan;
}

PageResult make_document_page(const JobSettings& settings, const SourcePlan& plan) {
    const PageRecipe recipe = page_recipe(settings, plan);
    JobLog log = JobLog::in_memory();
    NullProgress no_window;
    ConversionResult converted = convert_one(
        {settings, *plan.format, plan.source, plan.listed, recipe.vector, recipe.kind}, log,
        no_window,
        [&plan](ImageInfo* info, magick::ImageList& images, const OpenSource&) {
            return write_page(info, images, plan);
        },
        [&plan](const StreamFill& fill, const OpenSource&) {
            return write_page_file(plan, [&](OutputStream& stream, int, const std::string&) {
                return fill_output_stream(fill, stream, plan.output);
            });
        });
    PageResult result{converted.outcome, std::move(converted.message), {}, converted.source};
    if (converted.outcome == ConversionOutcome::Refused) {
        result.lines = log.take_text();
    }
    return result;
}

} // namespace pixavo
