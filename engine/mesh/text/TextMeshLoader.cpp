#include "mesh/text/TextMeshLoader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>

#include "KSysTools.h"
#include "mesh/MeshFile.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshScanner.h"

namespace kengine::mesh {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The lines of the text: a record is the next line that holds more than
// white space; it ends at CR, LF or the end of the text.
class Lines {
 public:
  Lines(const char *data, size_t size) : m_data(data), m_size(size) {}

  // Moves past the line end at or after position; false when the text ends first.
  bool startAfterLineEnd(size_t position) {
    for (size_t p = position; p < m_size; ++p)
      if (isLineEnd(m_data[p])) {
        m_position = p;
        return true;
      }
    return false;
  }

  // The next record [*begin, *end); false at the end of the text.
  bool next(const char **begin, const char **end) {
    size_t p = m_position;
    while (p < m_size && (isBlank(m_data[p]) || isLineEnd(m_data[p]))) ++p;
    if (p >= m_size) return false;
    size_t e = p;
    while (e < m_size && !isLineEnd(m_data[e])) ++e;
    *begin = m_data + p;
    *end = m_data + e;
    m_position = e;
    return true;
  }

  // How many records could still follow: every record needs a byte and a line end.
  size_t capacity() const { return (m_size - std::min(m_position, m_size)) / 2 + 1; }

 private:
  const char *m_data;
  size_t m_size;
  size_t m_position = 0;
};

// Reads one line of values; false after the damage message when fewer than
// `needed` of them are there.
bool readRecord(Lines &lines, const char *kinds, int needed, double *values, const char *fileName,
                const std::string &what) {
  const char *begin, *end;
  if (!lines.next(&begin, &end)) {
    reportDamaged(fileName, what + " is missing");
    return false;
  }
  if (scanLine(begin, end, kinds, values) < needed) {
    reportDamaged(fileName, what + " is incomplete: \"" + std::string(begin, std::min<size_t>(end - begin, 60)) + "\"");
    return false;
  }
  return true;
}

}  // namespace

int scanLine(const char *begin, const char *end, const char *kinds, double *values) {
  const char *p = begin;
  int count = 0;
  for (; kinds[count]; ++count) {
    while (p < end && isBlank(*p)) ++p;
    if (p < end && *p == '+') ++p;
    if (kinds[count] == 'd') {
      const char *q = p;
      bool negative = q < end && *q == '-';
      if (negative) ++q;
      if (q >= end || !isDigit(*q)) return count;
      long long v = 0;
      for (; q < end && isDigit(*q); ++q)
        v = std::min<long long>(v * 10 + (*q - '0'), static_cast<long long>(INT_MAX) + 1);
      if (negative) v = -v;
      values[count] = static_cast<double>(std::min<long long>(v, INT_MAX));
      p = q;
    } else {
      float v = 0.0f;
      std::from_chars_result r = std::from_chars(p, end, v);
      if (r.ptr == p) return count;
      if (r.ec == std::errc::result_out_of_range) v = toFloat(outOfRangeValue(p, r.ptr));
      values[count] = v;
      p = r.ptr;
    }
  }
  return count;
}

bool parseTextMesh(const std::string &content, float scale, const char *fileName, MeshData *out) {
  // The keyword searches see the text with its terminating NUL, so a
  // keyword that ends the file is still found.
  ScanText text{content.c_str(), content.size() + 1};
  int vertexCount = readCount(text, "object\" 0 0", 0);
  if (vertexCount <= 0) {
    KSysTools::showMessageBox("No Vertices", "");
    return false;
  }
  // The vertex lines start on the line after the first place where the
  // count's digits occur, which is the header line in every file we write.
  std::string digits = std::to_string(vertexCount);
  size_t match = find(text, digits.c_str(), 0);
  Lines lines(content.data(), content.size());
  if (match == kNotFound || !lines.startAfterLineEnd(match + digits.size())) {
    reportDamaged(fileName, "no vertex lines after the header");
    return false;
  }

  MeshData d;
  double values[8];
  d.vertices.reserve(std::min(static_cast<size_t>(vertexCount), lines.capacity()));
  for (int v = 0; v < vertexCount; ++v) {
    if (!readRecord(lines, "dfffffd", 4, values, fileName, "vertex line " + std::to_string(v))) return false;
    d.vertices.push_back(MeshVertex{static_cast<float>(values[1]) * scale, static_cast<float>(values[2]) * scale,
                                    static_cast<float>(values[3]) * scale, 0.0f, 0.0f, 0.0f});
  }
  centreVertices(d.vertices);

  if (!readRecord(lines, "d", 1, values, fileName, "the count of lines to skip")) return false;
  int skip = static_cast<int>(values[0]);
  for (int i = 0; i < skip; ++i) {
    const char *begin, *end;
    if (!lines.next(&begin, &end)) {
      reportDamaged(fileName, "skipped line " + std::to_string(i) + " of " + std::to_string(skip) + " is missing");
      return false;
    }
  }

  if (!readRecord(lines, "d", 1, values, fileName, "the face count")) return false;
  int faceCount = static_cast<int>(values[0]);
  if (faceCount <= 0) {
    KSysTools::showMessageBox("No faces in this asc", "");
    return false;
  }
  d.faces.reserve(std::min(static_cast<size_t>(faceCount), lines.capacity()));
  for (int f = 0; f < faceCount; ++f) {
    if (!readRecord(lines, "dddddddd", 4, values, fileName, "face line " + std::to_string(f))) return false;
    MeshFace face = {};
    face.a = static_cast<int32_t>(values[1]);
    face.b = static_cast<int32_t>(values[2]);
    face.c = static_cast<int32_t>(values[3]);
    if (!faceIndicesValid(face, f, vertexCount, fileName)) return false;
    computeFaceNormal(d.vertices, face);
    d.faces.push_back(face);
  }
  computeVertexNormals(d.vertices, d.faces);
  *out = std::move(d);
  return true;
}

}  // namespace kengine::mesh
