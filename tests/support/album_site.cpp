/*
 * Runs a scripted HTTP site for tests. Set, SetSequence and SetResponder all store a responder per
 * exact request target in a map guarded by mutex_. The server's handler copies the matching
 * responder under that lock, runs it outside the lock and turns its SiteAnswer into a response. An
 * answer with announcedLength set is sent through a content provider that stops after the body, so
 * the connection ends short. Free functions build the search page, album page and track JSON the
 * program parses, along with deterministic audio bytes and a stored-block gzip stream.
 */
#include "support/album_site.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

namespace quellora::testing {

// The handler captures this; server_ is the last member declared, so it is destroyed before the
// map and mutex the handler uses.
AlbumSite::AlbumSite() {
  server_ = std::make_unique<RecordingServer>(
      [this](const httplib::Request& request, httplib::Response& response) {
        // Filled under the lock and called after it is released, so a slow responder does not
        // block other requests or a concurrent SetResponder.
        SiteResponder responder;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto found = answers_.find(request.target);
          // An album whose first track list page is set but whose album page is not answers
          // that with an empty page: the album page only tells the paging bar, which most
          // tests have no use for, and a missing one would be a failed page.
          if (found == answers_.end() && request.target.find('?') == std::string::npos &&
              answers_.contains(request.target + "?page=1")) {
            response.set_content("", "text/html");
            return;
          }
          if (found == answers_.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
          }
          responder = found->second;
        }
        // The site answers exactly as scripted: the server library must not cut a range out of
        // the answer on its own. The request object is the library's own for this exchange.
        const_cast<httplib::Request&>(request).ranges.clear();
        // Several requests can run their responders at once, which is why SetSequence's responder
        // carries its own mutex.
        const SiteAnswer answer = responder(request);
        // before runs ahead of any status or header being set on the response.
        if (answer.before) answer.before();
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        // An announcedLength of 0 means an ordinary answer whose length is the body's.
        if (answer.announcedLength == 0) {
          response.set_content(answer.body, answer.contentType.c_str());
          return;
        }
        // The provider is called after this handler returns, so the body it sends is held by a
        // shared pointer that the lambda copies.
        auto body = std::make_shared<std::string>(answer.body);
        response.set_content_provider(
            answer.announcedLength, answer.contentType.c_str(),
            [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              if (offset < body->size()) {
                sink.write(body->data() + offset, body->size() - offset);
                return true;
              }
              return false;  // cut the connection short of the announced length
            });
      });
}

void AlbumSite::Set(const std::string& target, SiteAnswer answer) {
  SetResponder(target, [answer](const httplib::Request&) { return answer; });
}

void AlbumSite::SetSequence(const std::string& target, std::vector<SiteAnswer> answers) {
  // The vector, the counter and the mutex are shared, so every copy of the responder advances one
  // sequence.
  auto shared = std::make_shared<std::vector<SiteAnswer>>(std::move(answers));
  auto next = std::make_shared<std::size_t>(0);
  auto mutex = std::make_shared<std::mutex>();
  SetResponder(target, [shared, next, mutex](const httplib::Request&) {
    std::lock_guard<std::mutex> lock(*mutex);
    if (shared->empty()) return SiteAnswer{404, "not found", "text/plain", 0, {}, {}};
    // The index is clamped to the last answer: with 3 answers, requests 1 to 3 get indexes 0 to 2,
    // and request 4 and later get index 2.
    const std::size_t index = std::min(*next, shared->size() - 1);
    ++*next;
    return (*shared)[index];
  });
}

void AlbumSite::SetResponder(const std::string& target, SiteResponder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[target] = std::move(responder);
}

// Keeps the defaults of SiteAnswer (status 200, no announced length) and sets only the body and
// type.
void AlbumSite::Set(const std::string& target, const std::string& body,
                    const std::string& contentType) {
  SiteAnswer answer;
  answer.body = body;
  answer.contentType = contentType;
  Set(target, std::move(answer));
}

std::vector<std::string> AlbumSite::Targets() const {
  std::vector<std::string> targets;
  // Read from the server's own record of requests, including targets answered with 404.
  for (const auto& request : server_->Requests()) targets.push_back(request.target);
  return targets;
}

// Each album becomes two divs: a title link whose text is the name inside 《 》, and a publisher
// link to "/" plus the publisher.
std::string SearchPage(const std::vector<AlbumEntry>& albums) {
  std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "</head><body>\n";
  for (const auto& album : albums) {
    page += "<div class=\"info title\"><a href=\"" + album.link + "\" hashlink>《" + album.name +
            "》</a></div>\n";
    page += "<div class=\"info last\"><a href=\"/" + album.publisher + "\" hashlink> " +
            album.publisher + " <i class=\"icon\"></i></div>\n";
  }
  return page + "</body></html>\n";
}

std::string AlbumPage(const std::string& pagingBar, const std::vector<std::string>& hrefs) {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const auto& href : hrefs) {
    page += "<li><a class=\"title\" href=\"" + href + "\" hashlink title=\"t\">t</a></li>\n";
  }
  // An empty pagingBar leaves out the bar's wrapper div entirely.
  if (!pagingBar.empty()) {
    page += "<div class=\"pagingBar_wrapper\" data-x=\"1\">" + pagingBar + "</div>\n";
  }
  return page + "</body></html>\n";
}

std::string TrackJson(const std::string& playPath, const std::string& albumTitle,
                      const std::string& title) {
  // ordered_json keeps insertion order, so the text lists id, play_path, album_title, title, with
  // id always 1.
  nlohmann::ordered_json json;
  json["id"] = 1;
  json["play_path"] = playPath;
  json["album_title"] = albumTitle;
  json["title"] = title;
  return json.dump();
}

// Bytes 0 to 255 are set to their own index, so every byte value occurs only when size is at least
// 256. Later bytes are the low byte of a xorshift state that starts from seed.
std::string AudioBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(i < 256 ? i : (state & 0xFF));
  }
  return bytes;
}

namespace {

// Bitwise CRC-32 as gzip's trailer needs it: the value starts with all bits set and is inverted at
// the end. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in without a branch.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Low byte first: value 0x1234 with 2 bytes appends 0x34, then 0x12.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Gzip(const std::string& bytes) {
  // 65535 is the largest length the 16-bit LEN field of a stored block can hold.
  constexpr std::size_t kBlock = 65535;
  // Magic, deflate, no flags, no time, no extra flags, unknown system.
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  std::size_t offset = 0;
  // A do-while, so empty input still gets one final block of length 0. For example, 70000 bytes
  // become a block of 65535 bytes, then a final block of 4465.
  do {
    const std::size_t length = std::min(kBlock, bytes.size() - offset);
    const bool last = offset + length == bytes.size();
    // A stored block's three header bits start a fresh byte, and its data begins at the next byte
    // boundary, so the whole byte is just 1 or 0.
    out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
    AppendLittleEndian(out, static_cast<std::uint32_t>(length), 2);
    // NLEN is the one's complement of LEN in 16 bits.
    AppendLittleEndian(out, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
    out.append(bytes, offset, length);
    offset += length;
  } while (offset < bytes.size());
  AppendLittleEndian(out, Crc32(bytes), 4);
  // ISIZE is the input length modulo 2^32, through the cast.
  AppendLittleEndian(out, static_cast<std::uint32_t>(bytes.size()), 4);
  return out;
}

}  // namespace quellora::testing
