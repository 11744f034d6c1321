#pragma once
// A chunked binary file built whole in memory. A chunk's length is known
// only once its content is written and the storing archive cannot seek
// back, so the writer opens a chunk (which leaves room for the length),
// writes the content, closes the chunk (which fills the length in), and
// hands the finished bytes to the archive in one piece. Nothing reaches the
// file when the writing stops half-way.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class CArchive;

class CChunkBuffer {
 public:
  enum ByteOrder { littleEndian, bigEndian };

  explicit CChunkBuffer(ByteOrder order) : m_order(order) {}

  void Clear() { m_bytes.clear(); }
  void Reserve(size_t n) { m_bytes.reserve(n); }
  size_t Size() const { return m_bytes.size(); }
  const uint8_t* Data() const { return m_bytes.data(); }

  void PutU8(uint8_t v) { m_bytes.push_back(v); }
  void PutU16(uint16_t v) { PutUnsigned(v, 2); }
  void PutU32(uint32_t v) { PutUnsigned(v, 4); }
  void PutF32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutUnsigned(u, 4);
  }
  void PutBytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
  }
  void PutText(std::string_view text) { PutBytes(text.data(), text.size()); }

  // Overwrites four bytes at `at` in the buffer's byte order.
  void SetU32At(size_t at, uint32_t v) { StoreUnsigned(&m_bytes[at], v, 4); }

  // The whole buffer through the archive.
  void WriteTo(CArchive& ar) const;

 private:
  void PutUnsigned(uint32_t v, size_t n) {
    const size_t at = m_bytes.size();
    m_bytes.resize(at + n);
    StoreUnsigned(&m_bytes[at], v, n);
  }
  void StoreUnsigned(uint8_t* out, uint32_t v, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
      const size_t shift = 8 * (m_order == bigEndian ? n - 1 - i : i);
      out[i] = static_cast<uint8_t>(v >> shift);
    }
  }

  ByteOrder m_order;
  std::vector<uint8_t> m_bytes;
};
