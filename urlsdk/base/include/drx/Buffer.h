#pragma once

// Growable buffers with storage inside the object for small contents.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace drx {

template <uint32_t N, class T>
class CTempBuffer {
public:
    CTempBuffer() = default;
    CTempBuffer(const CTempBuffer&) = delete;
    CTempBuffer& operator=(const CTempBuffer&) = delete;
    virtual ~CTempBuffer() { FreeHeap(); }

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    uint32_t GetCapacity() const { return m_nCapacity; }

    // Makes room for at least count elements; the content is not kept.
    T* Reserve(uint32_t count)
    {
        if (count > m_nCapacity) {
            FreeHeap();
            m_pData = new T[count];
            m_nCapacity = count;
        }
        return m_pData;
    }

protected:
    // Moves to a heap block of newCapacity elements keeping the first keep elements.
    void Regrow(uint32_t newCapacity, uint32_t keep)
    {
        T* block = new T[newCapacity];
        std::copy(m_pData, m_pData + keep, block);
        FreeHeap();
        m_pData = block;
        m_nCapacity = newCapacity;
    }
    void FreeHeap()
    {
        if (m_pData != m_inline)
            delete[] m_pData;
        m_pData = m_inline;
        m_nCapacity = N;
    }

private:
    T m_inline[N] = {};
    uint32_t m_nCapacity = N;
    T* m_pData = m_inline;
};

// A window of valid bytes inside a growable block: appended at the back,
// consumed from the front.
template <uint32_t N>
class DRXBufferEx : private CTempBuffer<N, unsigned char> {
    using Base = CTempBuffer<N, unsigned char>;

public:
    DRXBufferEx() { Base::GetData()[0] = 0; }

    void Append(const void* bytes, uint32_t count)
    {
        uint32_t needed = m_nLength + count;
        uint32_t capacity = Base::GetCapacity();
        if (needed >= capacity) {
            uint32_t newSize = needed < 1024 ? (needed | 255u) : (needed | 4095u);
            if (capacity == 0)
                newSize = std::max(m_nGrowMin, needed);
            if (newSize > N && newSize > capacity)
                Base::Regrow(newSize, m_nStart + m_nLength);
            if (m_nStart != 0 && m_nLength != 0) {
                std::memmove(Base::GetData(), Base::GetData() + m_nStart, m_nLength);
                m_nStart = 0;
            }
        }
        if (m_nLength == 0)
            m_nStart = 0;
        if (Base::GetCapacity() - m_nStart - m_nLength < count) {
            std::memmove(Base::GetData(), Base::GetData() + m_nStart, m_nLength);
            m_nStart = 0;
        }
        if (count)
            std::memcpy(Base::GetData() + m_nStart + m_nLength, bytes, count);
        m_nLength += count;
    }
    // A NUL-terminated text, without its terminator.
    void Append(const char* text) { Append(text, static_cast<uint32_t>(std::strlen(text))); }

    unsigned char* GetBuffer() { return Base::GetData() + m_nStart; }
    const unsigned char* GetBuffer() const { return Base::GetData() + m_nStart; }
    uint32_t GetLength() const { return m_nLength; }
    uint32_t GetCapacity() const { return Base::GetCapacity(); }
    void SetGrowMin(uint32_t growMin) { m_nGrowMin = growMin; }

    void Consume(uint32_t count)
    {
        count = std::min(count, m_nLength);
        m_nStart += count;
        m_nLength -= count;
    }
    void Clear()
    {
        m_nLength = 0;
        m_nStart = 0;
    }
    // Frees a heap block and returns to the inline storage.
    void Free()
    {
        Base::FreeHeap();
        Clear();
    }

private:
    uint32_t m_nLength = 0;
    uint32_t m_nStart = 0;
    uint32_t m_nGrowMin = 512;
};

} // namespace drx
