// The scene file: XML in the namespace kXv3Namespace, described by xv3.rng.
//
//   <scene xmlns="urn:zelvane:xv3" version="1">
//     <material name="Material0" ambient="0.2" shininess="0.5"
//               diffuse="r g b" specular="r g b" emissive="r g b"/>
//     <node name="Mesh">
//       <transform matrix="12 numbers: three rows of an affine matrix"/>
//       <body form="polygon|curved" points="N" faces="F">
//         <points>x y z ...</points>             at most kPointsPerChunk each
//         <faces>corners -1 corners -1 ...</faces>  at most kFacesPerChunk each
//         <face-materials>m m ...</face-materials>  optional, -1: none
//       </body>
//     </node>
//   </scene>
//
// Numbers are written as the shortest text that reads back as the same
// double, and read without regard to the locale. Large arrays are split into
// chunks so that no text node grows without bound.
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "FileStreams.h"
#include "KernelInternal.h"
#include "platform/Numbers.h"

namespace {

const char kXv3Namespace[] = "urn:zelvane:xv3";
const char kXv3Version[] = "1";
// The reader compares the version attribute as an exact string, so a value such as "01" or " 1" is
// refused as an unknown version.
constexpr size_t kPointsPerChunk = 1024;
// Chunk sizes count items, not numbers: a points chunk holds up to 1024 points (3072 numbers). For
// example, 2500 points are written as chunks of 1024, 1024 and 452. The reader does not enforce
// these sizes.
constexpr size_t kFacesPerChunk = 1024;
constexpr size_t kMaterialsPerChunk = 4096;

// Only reinterprets the bytes and converts nothing, so names and values go into the document,
// which is declared as UTF-8, exactly as they are.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// ---- Writing ----------------------------------------------------------------

int WriteToFile(void* context, const char* buffer, int len) {
  // A negative return tells libxml2 that the output failed, so the writer call in progress returns
  // a negative value, which Check turns into ltErrIO.
  return static_cast<CSafeOutputFile*>(context)->Write(buffer, static_cast<size_t>(len)) ? len : -1;
}
// The output buffer never closes the file, because Save still owns it and must commit it after the
// whole document has been written.
int CloseNothing(void*) { return 0; }

// libxml2 reports output errors on its own through its generic handler; the
// kernel reports them itself, so they are kept quiet while a scene is saved.
void IgnoreXmlMessage(void*, const char*, ...) {}
// Saves the global generic error handler and its context, then restores both on destruction,
// including when an exception leaves Save.
class CQuietXmlErrors {
 public:
  CQuietXmlErrors() : m_context(xmlGenericErrorContext), m_handler(xmlGenericError) {
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);
  }
  ~CQuietXmlErrors() { xmlSetGenericErrorFunc(m_context, m_handler); }
  CQuietXmlErrors(const CQuietXmlErrors&) = delete;
  CQuietXmlErrors& operator=(const CQuietXmlErrors&) = delete;

 private:
  void* m_context;
  xmlGenericErrorFunc m_handler;
};

class CSceneWriter {
 public:
  explicit CSceneWriter(CSafeOutputFile& file) {
    // Until xmlNewTextWriter succeeds, the buffer belongs to this constructor, so it is closed
    // here on failure. Closing it only calls CloseNothing.
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(WriteToFile, CloseNothing, &file, nullptr);
    if (!out) throw ltErrNoMemory();
    m_w = xmlNewTextWriter(out);
    if (!m_w) {
      xmlOutputBufferClose(out);
      throw ltErrNoMemory();
    }
    xmlTextWriterSetIndent(m_w, 1);
  }
  ~CSceneWriter() {
    if (m_w) xmlFreeTextWriter(m_w);
  }
  CSceneWriter(const CSceneWriter&) = delete;
  CSceneWriter& operator=(const CSceneWriter&) = delete;

  // Materials are written before nodes because the reader refuses a material that comes after a
  // node. The final flush pushes the buffered bytes to the file, so a write failure surfaces here
  // and not after Save has committed.
  void Scene(const ltScene& scene) {
    Check(xmlTextWriterStartDocument(m_w, "1.0", "UTF-8", nullptr));
    Check(xmlTextWriterStartElementNS(m_w, nullptr, X("scene"), X(kXv3Namespace)));
    Attribute("version", kXv3Version);
    for (const ltMaterial& m : scene.Materials()) Material(m);
    for (const auto& node : scene.Nodes()) Node(*node);
    Check(xmlTextWriterEndElement(m_w));
    Check(xmlTextWriterEndDocument(m_w));
    Check(xmlTextWriterFlush(m_w));
  }

 private:
  // Every libxml2 call in the writer goes through here, so any negative result becomes one
  // ltErrIO. Save then asks the file for a more specific reason.
  void Check(int ret) {
    if (ret < 0) throw ltErrIO("the scene could not be written");
  }
  void Attribute(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(m_w, X(name), X(value.c_str())));
  }
  // Joins numbers with single spaces, which ForEachWord on the reading side splits again.
  static void Append(std::string& s, double v) {
    if (!s.empty()) s += ' ';
    s += FormatShortest(v);
  }
  static std::string Colour(const ltColor& c) {
    std::string s;
    for (double v : {c.r, c.g, c.b}) Append(s, v);
    return s;
  }

  void Material(const ltMaterial& m) {
    Check(xmlTextWriterStartElement(m_w, X("material")));
    Attribute("name", m.name);
    Attribute("ambient", FormatShortest(m.ambient));
    Attribute("shininess", FormatShortest(m.shininess));
    Attribute("diffuse", Colour(m.diffuse));
    Attribute("specular", Colour(m.specular));
    Attribute("emissive", Colour(m.emissive));
    Check(xmlTextWriterEndElement(m_w));
  }

  // Transforms are written before bodies, as the reader requires. Of the node's items, only those
  // of type ltShapeBody with a body are written.
  void Node(const ltNode& node) {
    Check(xmlTextWriterStartElement(m_w, X("node")));
    Attribute("name", node.name);
    for (const ltMatrix& t : node.chain) {
      std::string s;
      for (double v : t.m) Append(s, v);
      Check(xmlTextWriterStartElement(m_w, X("transform")));
      Attribute("matrix", s);
      Check(xmlTextWriterEndElement(m_w));
    }
    for (const ltShape& shape : node.items)
      if (shape.type == ltShapeBody && shape.body) Body(*shape.body);
    Check(xmlTextWriterEndElement(m_w));
  }

  void Chunk(const char* name, const std::string& text) {
    Check(xmlTextWriterWriteElement(m_w, X(name), X(text.c_str())));
  }

  // Validate runs before the body element is started, so an invalid body throws before anything is
  // written for it. A body with no points or faces produces no chunk elements at all.
  void Body(const ltBody& body) {
    body.Validate();
    Check(xmlTextWriterStartElement(m_w, X("body")));
    Attribute("form", body.IsCurved() ? "curved" : "polygon");
    Attribute("points", std::to_string(body.points.size()));
    Attribute("faces", std::to_string(body.faces.size()));
    std::string s;
    for (size_t i = 0; i < body.points.size(); i += kPointsPerChunk) {
      s.clear();
      for (size_t j = i; j < std::min(body.points.size(), i + kPointsPerChunk); ++j)
        for (double v : {body.points[j].x, body.points[j].y, body.points[j].z}) Append(s, v);
      Chunk("points", s);
    }
    for (size_t i = 0; i < body.faces.size(); i += kFacesPerChunk) {
      s.clear();
      for (size_t j = i; j < std::min(body.faces.size(), i + kFacesPerChunk); ++j) {
        const ltFace& f = body.faces[j];
        // A face's corners are corners[first .. first+count-1]. Each corner is followed by a space
        // and each face ends with -1, so a triangle 0 1 2 followed by a quad 2 3 4 5 gives "0 1 2
        // -1 2 3 4 5 -1 ".
        for (int32_t k = 0; k < f.count; ++k) (s += std::to_string(body.corners[static_cast<size_t>(f.first + k)])) += ' ';
        s += "-1 ";
      }
      // Removes the trailing space. Each chunk holds at least one face, so the string is never
      // empty here.
      s.pop_back();
      Chunk("faces", s);
    }
    // The face-materials chunks are written only when at least one face has a material other than
    // ltNoMaterial. When they are present, every face gets a number.
    bool anyMaterial = false;
    for (const ltFace& f : body.faces) anyMaterial |= f.material != ltNoMaterial;
    for (size_t i = 0; anyMaterial && i < body.faces.size(); i += kMaterialsPerChunk) {
      s.clear();
      for (size_t j = i; j < std::min(body.faces.size(), i + kMaterialsPerChunk); ++j)
        (s += std::to_string(body.faces[j].material)) += ' ';
      s.pop_back();
      Chunk("face-materials", s);
    }
    Check(xmlTextWriterEndElement(m_w));
  }

  xmlTextWriterPtr m_w = nullptr;
};

// ---- Reading ----------------------------------------------------------------

int ReadFromInput(void* context, char* buffer, int len) { return static_cast<CSceneInput*>(context)->Read(buffer, len); }

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls `take` with each blank-separated word of `text`.
template <typename F>
void ForEachWord(const std::string& text, F take) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Skips runs of blanks. Each word is passed as the half-open range [p, q), so "  1 2\n" yields
  // "1" and "2", and empty or all-blank text calls take zero times.
  while (p < end) {
    while (p < end && IsXmlBlank(*p)) ++p;
    const char* q = p;
    while (q < end && !IsXmlBlank(*q)) ++q;
    if (q > p) take(p, q);
    p = q;
  }
}

// A pull parser over CSceneInput. Read builds a new scene between OpenEdit and CloseEdit. Each
// element handler consumes exactly its own element, so that the loop in ForEachChild can continue.
class CSceneReader {
 public:
  CSceneReader(const std::string& path, CSceneInput& input) : m_path(path), m_input(input) {
    // No network, no entity substitution, no DTD loading.
    m_r = xmlReaderForIO(ReadFromInput, nullptr, &input, nullptr, nullptr, XML_PARSE_NONET);
    if (!m_r) throw ltErrNoMemory();
    // OnError receives this reader, so Fail can report the parser's own message and line in place
    // of a generic one.
    xmlTextReaderSetStructuredErrorHandler(m_r, OnError, this);
  }
  ~CSceneReader() { xmlFreeTextReader(m_r); }
  CSceneReader(const CSceneReader&) = delete;
  CSceneReader& operator=(const CSceneReader&) = delete;

  std::unique_ptr<ltScene> Read() {
    m_scene = std::make_unique<ltScene>();
    m_scene->OpenEdit();
    // Steps onto the first node and skips the prolog, so the first significant node must be the
    // root element.
    Step();
    SkipInsignificant();
    if (Type() != XML_READER_TYPE_ELEMENT || !IsOurs("scene")) Fail("this is not a scene file of this program");
    // From here on, a parse error is reported as such and no longer as "not a scene file".
    m_rootSeen = true;
    // A missing version reads as an empty string, so it also fails as an unknown version.
    if (Attribute("version") != kXv3Version) Fail("unknown scene file version");
    ForEachChild([&](const std::string& name) {
      if (name == "material") {
        // Face materials are checked against the materials read so far, so every material has to
        // exist before any node can refer to it.
        if (!m_scene->Nodes().empty()) Fail("materials must come before nodes");
        ReadMaterial();
      } else if (name == "node") {
        ReadNode();
      } else {
        Fail("unexpected element <" + name + ">");
      }
    });
    // After the root element, only comments, processing instructions and blanks may follow.
    while (m_more) {
      SkipInsignificant();
      if (m_more) Fail("unexpected content after the scene");
    }
    // CloseEdit is reached only on success. On a throw, the half-built scene is destroyed along
    // with the reader.
    m_scene->CloseEdit();
    return std::move(m_scene);
  }

 private:
  // Keeps only the first message at error level or above and ignores warnings. A trailing newline
  // is trimmed so the message fits into Fail's text.
  static void OnError(void* self, xmlErrorPtr error) {
    auto* me = static_cast<CSceneReader*>(self);
    if (error && error->level >= XML_ERR_ERROR && me->m_xmlError.empty()) {
      me->m_xmlError = error->message ? error->message : "XML error";
      while (!me->m_xmlError.empty() && IsXmlBlank(me->m_xmlError.back())) me->m_xmlError.pop_back();
      me->m_xmlLine = error->line;
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    int line = m_xmlLine > 0 ? m_xmlLine : xmlTextReaderGetParserLineNumber(m_r);
    throw ltErrFormat(m_path + ", line " + std::to_string(line) + ": " + what);
  }

  // An input error is checked first, because a failed read also shows up to the parser as
  // malformed XML. A return value of 1 means there is a current node, and 0 means the end of the
  // document.
  void CheckStep(int ret) {
    if (ret < 0) {
      if (!m_input.Error().empty()) Fail(m_input.Error());
      std::string what = m_xmlError.empty() ? "the file is not well-formed XML" : m_xmlError;
      if (!m_rootSeen) Fail("this is not a scene file of this program (" + what + ")");
      Fail(what);
    }
    m_more = ret == 1;
  }
  void Step() { CheckStep(xmlTextReaderRead(m_r)); }
  // Moves past the whole subtree of the current node rather than into it.
  void StepOver() { CheckStep(xmlTextReaderNext(m_r)); }
  int Type() const { return xmlTextReaderNodeType(m_r); }

  // Both the namespace URI and the local name must match, while the prefix is free, so <x:scene
  // xmlns:x="urn:zelvane:xv3"> is accepted.
  bool IsOurs(const char* localName) const {
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(m_r);
    const xmlChar* name = xmlTextReaderConstLocalName(m_r);
    return ns && name && !std::strcmp(reinterpret_cast<const char*>(ns), kXv3Namespace) &&
           !std::strcmp(reinterpret_cast<const char*>(name), localName);
  }

  // Passes over comments, processing instructions and blank text; refuses a
  // document type declaration and any other text.
  void SkipInsignificant() {
    while (m_more) {
      switch (Type()) {
        case XML_READER_TYPE_COMMENT:
        case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        case XML_READER_TYPE_XML_DECLARATION:
          Step();
          break;
        case XML_READER_TYPE_DOCUMENT_TYPE:
          // Fail never returns, so this case does not fall through.
          Fail("document type declarations are not allowed");
        case XML_READER_TYPE_ELEMENT:
        case XML_READER_TYPE_END_ELEMENT:
          return;
        // Text, CDATA, entity references and any other node types end up here.
        default:
          Fail("unexpected text");
      }
    }
  }

  // Runs `child` on each child element of the current element, which must
  // move past the child; leaves the reader after the element.
  void ForEachChild(const std::function<void(const std::string&)>& child) {
    // An empty element such as <node/> produces no end-element event, so stepping once leaves it
    // completely.
    if (xmlTextReaderIsEmptyElement(m_r)) {
      Step();
      return;
    }
    // The depth distinguishes this element's own end tag from the end tags of deeper elements.
    const int depth = xmlTextReaderDepth(m_r);
    Step();
    for (;;) {
      SkipInsignificant();
      if (!m_more) Fail("the file ends early");
      if (Type() == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_r) == depth) {
        Step();
        return;
      }
      if (Type() != XML_READER_TYPE_ELEMENT) Fail("unexpected content");
      const xmlChar* ns = xmlTextReaderConstNamespaceUri(m_r);
      const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(m_r));
      if (!ns || std::strcmp(reinterpret_cast<const char*>(ns), kXv3Namespace))
        Fail(std::string("element <") + (name ? name : "?") + "> is not part of a scene file");
      // The child callback must move past its element; otherwise the loop would visit the same
      // element again.
      child(name ? name : "");
    }
  }

  // The text of a leaf element; moves past it.
  std::string LeafText() {
    // Expands the element's subtree. A failure is routed through CheckStep(-1), which always ends
    // in Fail.
    xmlNodePtr node = xmlTextReaderExpand(m_r);
    if (!node) CheckStep(-1);
    std::string text;
    // Only direct children are read. Comments and processing instructions are ignored, while a
    // nested element or an entity reference is refused.
    for (xmlNodePtr c = node->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) text += reinterpret_cast<const char*>(c->content);
      } else if (c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE) {
        Fail("unexpected content in an array");
      }
    }
    StepOver();
    return text;
  }

  // A missing attribute and an empty one both return "".
  std::string Attribute(const char* name) {
    xmlChar* v = xmlTextReaderGetAttribute(m_r, X(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
  }
  std::string RequiredAttribute(const char* name) {
    xmlChar* v = xmlTextReaderGetAttribute(m_r, X(name));
    if (!v) Fail(std::string("attribute ") + name + " is missing");
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
  }

  // std::from_chars refuses a leading '+', so one is stripped unless it stands alone or comes
  // before another sign. For example, "+2.5" gives 2.5, while "+-1" fails. Parsing ignores the
  // locale. Values such as "1e999", "inf" and "nan" are refused by the range error or the isfinite
  // test.
  double ParseDouble(const char* b, const char* e) const {
    if (b < e && *b == '+' && e - b > 1 && b[1] != '-' && b[1] != '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) Fail("not a finite number: " + std::string(b, e));
    return v;
  }
  // Same sign handling as ParseDouble. Parsing is in base 10, a value outside the int32 range
  // fails, and "1.5" fails because parsing stops at the dot.
  int32_t ParseInt(const char* b, const char* e) const {
    if (b < e && *b == '+' && e - b > 1 && b[1] != '-' && b[1] != '+') ++b;
    int32_t v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) Fail("not a whole number: " + std::string(b, e));
    return v;
  }
  // Requires exactly `expected` words, and fails on the first extra word before parsing it.
  std::vector<double> Doubles(const std::string& text, size_t expected, const char* what) const {
    std::vector<double> v;
    ForEachWord(text, [&](const char* b, const char* e) {
      if (v.size() == expected) Fail(std::string("too many numbers in ") + what);
      v.push_back(ParseDouble(b, e));
    });
    if (v.size() != expected) Fail(std::string("too few numbers in ") + what);
    return v;
  }
  // n stays at -1 when there are no words and becomes -2 on a second word, so "" and "7 8" fail
  // just like "-3", while "7" gives 7.
  int32_t Count(const char* name) {
    std::string s = RequiredAttribute(name);
    int32_t n = -1;
    ForEachWord(s, [&](const char* b, const char* e) { n = n == -1 ? ParseInt(b, e) : -2; });
    if (n < 0) Fail(std::string("bad count in attribute ") + name);
    return n;
  }

  ltColor Colour(const char* name) {
    std::vector<double> v = Doubles(RequiredAttribute(name), 3, name);
    return {v[0], v[1], v[2]};
  }

  // All attributes are read while the reader still stands on the element; LeafText then moves past
  // it and allows only blank text inside.
  void ReadMaterial() {
    ltMaterial m;
    m.name = RequiredAttribute("name");
    if (m.name.empty()) Fail("a material needs a name");
    m.ambient = Doubles(RequiredAttribute("ambient"), 1, "ambient")[0];
    m.shininess = Doubles(RequiredAttribute("shininess"), 1, "shininess")[0];
    m.diffuse = Colour("diffuse");
    m.specular = Colour("specular");
    m.emissive = Colour("emissive");
    CheckBlank(LeafText());
    m_scene->AddMaterial(m);
  }

  void ReadNode() {
    // The name is optional; a missing one becomes "".
    ltNode& node = m_scene->AddNode(Attribute("name"));
    ForEachChild([&](const std::string& name) {
      if (name == "transform") {
        if (!node.items.empty()) Fail("transforms must come before bodies");
        std::vector<double> v = Doubles(RequiredAttribute("matrix"), 12, "matrix");
        ltMatrix t;
        std::copy(v.begin(), v.end(), t.m.begin());
        // A transform that cannot be inverted is refused while the file is being read.
        if (!t.IsInvertible()) Fail("a transform cannot be inverted");
        CheckBlank(LeafText());
        node.chain.push_back(t);
      } else if (name == "body") {
        node.items.push_back(ltShape{ltShapeBody, ReadBody()});
      } else {
        Fail("unexpected element <" + name + ">");
      }
    });
  }

  void CheckBlank(const std::string& text) const {
    for (char c : text)
      if (!IsXmlBlank(c)) Fail("unexpected text");
  }

  // "curved" sets form 0 and "polygon" sets ltFormPolygon. The declared counts are read before the
  // children so that each chunk can be checked against them.
  std::unique_ptr<ltBody> ReadBody() {
    auto body = std::make_unique<ltBody>();
    std::string form = RequiredAttribute("form");
    if (form != "polygon" && form != "curved") Fail("unknown body form " + form);
    body->SetForm(form == "curved" ? 0u : static_cast<uint32_t>(ltFormPolygon));
    const int32_t points = Count("points");
    const int32_t faces = Count("faces");
    std::vector<int32_t> face;
    size_t materials = 0;
    ForEachChild([&](const std::string& name) {
      if (name == "points") {
        // Face materials are assigned by index to faces that have already been read, which is why
        // the order points, faces, face-materials is enforced.
        if (!body->faces.empty()) Fail("points must come before faces");
        ReadPoints(*body, points);
      } else if (name == "faces") {
        if (materials) Fail("faces must come before face-materials");
        ReadFaces(*body, points, faces, face);
      } else if (name == "face-materials") {
        ReadFaceMaterials(*body, materials);
      } else {
        Fail("unexpected element <" + name + ">");
      }
    });
    // The declared counts must match exactly. Face materials must be either absent or present for
    // every face.
    if (body->points.size() != static_cast<size_t>(points)) Fail("the body has a different number of points");
    if (!face.empty()) Fail("the last face has no -1");
    if (body->faces.size() != static_cast<size_t>(faces)) Fail("the body has a different number of faces");
    if (materials != 0 && materials != body->faces.size()) Fail("the body has a different number of face materials");
    return body;
  }

  // A point cannot span two chunks, because k starts again at 0 for each chunk.
  void ReadPoints(ltBody& body, int32_t declared) {
    std::string text = LeafText();
    double xyz[3];
    int k = 0;
    ForEachWord(text, [&](const char* b, const char* e) {
      xyz[k++] = ParseDouble(b, e);
      if (k == 3) {
        // Checked before the push, so the body never grows past its declared count.
        if (body.points.size() >= static_cast<size_t>(declared)) Fail("more points than declared");
        body.points.push_back({xyz[0], xyz[1], xyz[2]});
        k = 0;
      }
    });
    if (k != 0) Fail("a point has fewer than three coordinates");
  }

  // Corner numbers are checked against the declared point count. A face must end inside its own
  // chunk: "0 1 2 -1 2 3" adds one face and then fails on the leftover "2 3".
  void ReadFaces(ltBody& body, int32_t points, int32_t declared, std::vector<int32_t>& face) {
    std::string text = LeafText();
    ForEachWord(text, [&](const char* b, const char* e) {
      int32_t w = ParseInt(b, e);
      if (w != ltPolygonSet::kFaceEnd) {
        if (w < 0 || w >= points) Fail("a corner number is out of range: " + std::to_string(w));
        face.push_back(w);
        return;
      }
      if (face.size() < 3) Fail("a face has fewer than three corners");
      if (body.faces.size() >= static_cast<size_t>(declared)) Fail("more faces than declared");
      body.AddFace(face.data(), static_cast<int32_t>(face.size()));
      face.clear();
    });
    if (!face.empty()) Fail("a face runs over the end of its chunk");
  }

  // `done` persists across chunks, so successive chunks fill the faces in order. A number may
  // range from ltNoMaterial up to one less than the number of materials read so far.
  void ReadFaceMaterials(ltBody& body, size_t& done) {
    std::string text = LeafText();
    const auto count = static_cast<int32_t>(m_scene->Materials().size());
    ForEachWord(text, [&](const char* b, const char* e) {
      int32_t m = ParseInt(b, e);
      if (m < ltNoMaterial || m >= count) Fail("a face material is out of range: " + std::to_string(m));
      if (done >= body.faces.size()) Fail("more face materials than faces");
      body.faces[done++].material = m;
    });
  }

  std::string m_path;
  CSceneInput& m_input;
  xmlTextReaderPtr m_r = nullptr;
  // True while the reader stands on a node, and false once the document has ended.
  bool m_more = false;
  bool m_rootSeen = false;
  std::string m_xmlError;
  int m_xmlLine = 0;
  std::unique_ptr<ltScene> m_scene;
};

}  // namespace

void ltScene::Save(const std::string& path, int flag) const {
  ltRequireModule("xv3");
  // The flag must be 0 or 1 and is passed on as a bool.
  if (flag != 0 && flag != 1) throw ltErrInvalid("unknown save flag");
  CSafeOutputFile file(path, flag == 1);
  if (ltTakeSaveFault()) file.FailAfter(100);
  // The quiet handler and the writer are destroyed before the catch block runs, so by then the
  // error handler is restored. CheckFailure may throw the file's own error; otherwise the original
  // one is rethrown.
  try {
    CQuietXmlErrors quiet;
    CSceneWriter writer(file);
    writer.Scene(*this);
  } catch (const ltErrIO&) {
    file.CheckFailure();  // the reason the file gave, when it has one
    throw;
  }
  // Commit is reached only after the whole document has been written and flushed without an error.
  file.Commit();
}

std::unique_ptr<ltScene> ltLoadScene(const std::string& path, int mode) {
  ltRequireModule("xv3");
  if (mode != ltLoadModeScene) throw ltErrInvalid("unknown load mode");
  // Declared before the reader, so it outlives the reader, which keeps a reference to it.
  CSceneInput input(path);
  CSceneReader reader(path, input);
  return reader.Read();
}
