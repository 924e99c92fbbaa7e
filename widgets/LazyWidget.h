#pragma once
// A child widget made on its first use. A window that owns a costly widget it
// may never need (a file dialog builds a file-system model and reads the MIME
// database) starts without paying for it; every use reads as through a plain
// pointer.

#include <functional>
#include <utility>

#include <QPointer>

namespace vellumark {

template <class T>
class LazyWidget {
public:
    explicit LazyWidget(std::function<T*()> make) : m_make(std::move(make)) {}
    LazyWidget(const LazyWidget&) = delete;
    LazyWidget& operator=(const LazyWidget&) = delete;

    // Made again if its parent deleted it; owned by that parent, never here.
    T* get()
    {
        if (!m_widget)
            m_widget = m_make();
        return m_widget;
    }
    T* operator->() { return get(); }
    T& operator*() { return *get(); }

private:
    std::function<T*()> m_make;
    QPointer<T> m_widget;
};

} // namespace vellumark
