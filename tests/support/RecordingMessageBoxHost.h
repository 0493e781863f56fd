#pragma once
// The message boxes of a test: each one recorded, answered from a script (the
// default button once the script runs out), installed for as long as it lives.
#include "common/MessageBox.h"

#include <deque>
#include <string>
#include <vector>

namespace qxtest
{
class CRecordingMessageBoxHost : public CMessageBoxHost
{
public:
    CRecordingMessageBoxHost() { SetMessageBoxHost(this); }
    ~CRecordingMessageBoxHost() override { SetMessageBoxHost(nullptr); }
    CRecordingMessageBoxHost(const CRecordingMessageBoxHost&) = delete;
    CRecordingMessageBoxHost& operator=(const CRecordingMessageBoxHost&) = delete;

    int Show(const std::string& text, unsigned flags) override
    {
        m_texts.push_back(text);
        m_flags.push_back(flags);
        if (m_answers.empty())
            return DefaultMessageBoxAnswer(flags);
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    void Clear()
    {
        m_texts.clear();
        m_flags.clear();
    }

    std::vector<std::string> m_texts;
    std::vector<unsigned> m_flags;
    std::deque<int> m_answers;
};
} // namespace qxtest
