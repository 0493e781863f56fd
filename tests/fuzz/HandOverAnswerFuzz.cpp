// The running emulator's answer to a second start when the command line
// failed, as the second start reads it before it shows the reason on its
// terminal: any bytes are refused or taken apart into a reason without a
// control character, which is encoded again to the same bytes.
#include "FuzzTarget.h"

#include "shell/SingleInstance.h"

QX_FUZZ_TARGET(HandOverAnswer)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qint64 length = CSingleInstance::FailureLength(answer);
    QX_FUZZ_CHECK(length >= -1 && length <= 5 + CSingleInstance::kMaxFailureBytes);
    QString failure;
    if (!CSingleInstance::DecodeFailure(answer, failure))
        return;
    QX_FUZZ_CHECK(length == answer.size());
    for (const char32_t c : failure.toUcs4())
        QX_FUZZ_CHECK(c >= 0x20 && !(c >= 0x7F && c <= 0x9F));
    QX_FUZZ_CHECK(CSingleInstance::EncodeFailure(failure) == answer);
}

QX_FUZZ_SEEDS(HandOverAnswer)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const QString& failure :
         {QString(), QString::fromUtf8("Файл \"/home/u/missing.msf\" не открывается."),
          QString::fromUtf8("Лента \"garbage.tap\" не загружена: файл повреждён или это не файл ленты."),
          QString(5000, QChar(0x0436))})
    {
        const QByteArray answer = CSingleInstance::EncodeFailure(failure);
        seeds.emplace_back(answer.begin(), answer.end());
    }
    return seeds;
}
