/*
 * Starts quellora-dl with a fixed locale and every proxy variable blanked, and builds the exact
 * console texts that tests compare its standard output against. The short RunQuelloraDl overload
 * only fills arguments and input, then goes through the options overload, so both share one
 * environment. The text builders join fixed UTF-8 pieces with \r\n separators. TrackLines cuts a
 * captured output at the mode prompt that CountsAndModePrompt ends with.
 */
#include "support/quellora_dl.h"

#include <utility>

namespace quellora::testing {

ProgramResult RunQuelloraDl(const std::vector<std::string>& arguments, const std::string& input) {
  ProgramOptions options;
  options.arguments = arguments;
  options.input = input;
  return RunQuelloraDl(std::move(options));
}

ProgramResult RunQuelloraDl(ProgramOptions options, int safetyLimitSeconds) {
  // No proxy variable of whoever runs the tests reaches the program (an empty no_proxy hides
  // NO_PROXY, as an empty http_proxy hides the rest of its kind); a test sets its own.
  std::vector<std::string> environment = {
      "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "http_proxy=", "https_proxy=", "HTTP_PROXY=",
      "HTTPS_PROXY=", "ALL_PROXY=",     "all_proxy=",  "no_proxy=",    "NO_PROXY="};
  // The test's entries go after the defaults, so for a name set in both, the test's entry comes
  // later in the list.
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  options.environment = std::move(environment);
  return RunProgram(BinDir() + "/quellora-dl", options, safetyLimitSeconds);
}

std::string Banner() {
  return "\r\n软件说明：Quellora专辑下载工具\r\n"
         "\r\nTarnwickID：corvel771\r\n"
         "\r\n版本号：V1.1\r\n";
}

std::string BannerAndNamePrompt() {
  return Banner() + "\r\n请输入专辑名称：";
}

std::string ListingAndIndexPrompt(const std::vector<std::pair<std::string, std::string>>& albums) {
  const std::string separator = "\r\n*********************\r\n";
  std::string text = "\r\n提示信息：正在查询请稍候..." + separator;
  // Pre-increment starts the numbering at 1: the first album prints 序号：1, the second 序号：2.
  int index = 0;
  for (const auto& [name, publisher] : albums) {
    text += "\r\n序号：" + std::to_string(++index) + "\r\n";
    text += "\r\n专辑名：" + name;
    text += "\r\n发布人：" + publisher;
    text += separator;
  }
  return text + "\r\n请输入专辑序号：";
}

std::string CountsAndModePrompt(int n) {
  const std::string count = std::to_string(n);
  return "\r\n提示信息：正在查询请稍候...\r\n"
         "\r\n提示信息：当前共搜索到" +
         count +
         "条声音\r\n"
         "\r\n提示信息：请选择下载模式：[1]全部下载" +
         count +
         "条声音\r\n"
         "\r\n请选择下载方式：";
}

std::string SavedLine(const std::string& title) {
  return "正在下载：" + title + "    完成\r\n";
}

std::string FailedLineStart(const std::string& title) {
  return "正在下载：" + title + "    失败";
}

std::string ClosingLine(int saved, int failed) {
  return "\r\n提示信息：已保存" + std::to_string(saved) + "条声音，失败" + std::to_string(failed) +
         "条\r\n";
}

std::string SkippedLine(const std::string& title, const std::string& why) {
  return "正在下载：" + title + "    跳过：" + why + "\r\n";
}

std::string ClosingLineWithSkips(int saved, int skipped, int failed) {
  return "\r\n提示信息：已保存" + std::to_string(saved) + "条声音，跳过" + std::to_string(skipped) +
         "条，失败" + std::to_string(failed) + "条\r\n";
}

std::string TrackLines(const ProgramResult& run) {
  // Cuts at the first occurrence of the prompt; output that ends right at the prompt gives an
  // empty string, the same as when the prompt never appeared.
  const std::string prompt = "\r\n请选择下载方式：";
  const auto at = run.out.find(prompt);
  return at == std::string::npos ? std::string() : run.out.substr(at + prompt.size());
}

}  // namespace quellora::testing
