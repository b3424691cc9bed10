/*
 * Reads CSD commands from a file or from memory into the sites and warnings that job files also
 * give. Both entry points feed records one by one to a CsdReader and share one finishing step,
 * which closes the reader before its definitions are copied out.
 */
#include "jcl/csd_file.h"

#include "csd/record_lines.h"

namespace tabulon {
namespace {

JobFileResult finish_read(CsdReader& reader, const RecordFileStatus& status,
                          const std::string& display_path) {
  JobFileResult result;
  result.path = display_path;
  result.line_count = status.line_count;
  if (status.binary || status.read_failed) {
    result.binary = status.binary;
    result.read_failed = status.read_failed;
    result.warnings.push_back(
        JobWarning{display_path, 0, record_file_problem(status)});
    return result;
  }
  // Comes before add_csd_sites, which copies from a finished reader.
  finish_csd(reader);
  if (status.grew) {
    result.warnings.push_back(
        JobWarning{display_path, 0, record_file_growth(status)});
  }
  add_csd_sites(reader, result);
  return result;
}

}  // namespace

// result.path must be set beforehand, since it is copied into the places and warnings. Entries
// already in result stay, and new ones go behind them.
void add_csd_sites(const CsdReader& reader, JobFileResult& result) {
  for (const TransactionDefinition& definition : reader.definitions) {
    JobSite site;
    site.caller = definition.transaction;
    site.kind = JobSiteKind::starts;
    site.target = definition.program;
    site.at = JobPlace{result.path, definition.line, definition.column};
    result.sites.push_back(std::move(site));
  }
  for (const CsdWarning& warning : reader.warnings) {
    result.warnings.push_back(
        JobWarning{result.path, warning.line, warning.message});
  }
  // Added rather than assigned, to keep a count already in result.
  result.warnings_dropped += reader.warnings_dropped;
}

JobFileResult read_csd_text(std::string_view text,
                            const std::string& display_path) {
  CsdReader reader;
  const RecordFileStatus status =
      split_record_text(text, [&reader](const RecordLine& line) {
        read_csd_record(reader, line.text, line.number);
      });
  return finish_read(reader, status, display_path);
}

JobFileResult read_csd_file(FileSystem& files, const std::string& path,
                            const std::string& display_path) {
  CsdReader reader;
  const RecordFileStatus status =
      read_record_file(files, path, [&reader](const RecordLine& line) {
        read_csd_record(reader, line.text, line.number);
      });
  return finish_read(reader, status, display_path);
}

}  // namespace tabulon
