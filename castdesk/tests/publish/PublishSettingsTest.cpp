// Settings, stream names, the free-port test and the task record.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaType>
#include <QObject>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "PublishSettings.h"
#include "TaskInfo.h"

namespace {

TEST(PublishSettings, PortsStartAtTheirDefaultsAndAreKept)
{
    // The instance is shared by the whole process, so the defaults 554 and 8554 show only while no
    // earlier code has set other ports.
    CPublishSettings* s = CPublishSettings::GetInstance();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s, CPublishSettings::GetInstance());
    int rtsp = s->GetRtspPort(), hls = s->GetHlsPort();
    if (rtsp == 554 && hls == 8554) {
        s->SetRtspPort(9123);
        s->SetHlsPort(9124);
        EXPECT_EQ(9123, s->GetRtspPort());
        EXPECT_EQ(9124, s->GetHlsPort());
        // The ports found go back, since later users of the same instance would otherwise get 9123
        // and 9124.
        s->SetRtspPort(rtsp);
        s->SetHlsPort(hls);
    } else {
        ADD_FAILURE() << "ports were changed before the first test: " << rtsp << " " << hls;
    }
}

TEST(PublishSettings, RandomNamesUseTheAlphabetAndLengthAndDifferWithinASecond)
{
    CPublishSettings* s = CPublishSettings::GetInstance();
    std::set<QString> names;
    std::set<int> lengths;
    // Were the 15 lengths equally likely, 2000 draws would give about 133 of each, so one that
    // never comes up is no matter of chance.
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        QString n = s->RandomName();
        ASSERT_GE(n.size(), 5) << n.toStdString();
        ASSERT_LE(n.size(), 19) << n.toStdString();
        for (QChar c : n)
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << n.toStdString();
        names.insert(n);
        lengths.insert(n.size());
    }
    // Drawn far faster than one a second: all different.
    EXPECT_EQ(static_cast<size_t>(count), names.size());
    EXPECT_EQ(15u, lengths.size()); // every length from 5 to 19 comes up
}

TEST(IsPortFree, ListeningPortIsNotFreeAndAClosedOneIs)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so bind lets the system choose one; getsockname then
    // reads it back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(fd, 4));
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    int port = ntohs(a.sin_port);
    EXPECT_FALSE(IsPortFree(port));
    close(fd);
    EXPECT_TRUE(IsPortFree(port));
    // Neither number is a port. Cut to 16 bits, -1 would become 65535 and 70000 would become 4464,
    // which could well be free.
    EXPECT_FALSE(IsPortFree(-1));
    EXPECT_FALSE(IsPortFree(70000));
}

TEST(TaskInfo, RegisteredUnderItsNameCopiedAndZeroed)
{
    int id = RegisterTaskInfoType();
    EXPECT_EQ(id, QMetaType::type("STTASKINFO"));
    // Registering again must give the same id.
    EXPECT_EQ(id, RegisterTaskInfoType());
    STTASKINFO rec;
    rec.iState = PUBLISH_PAUSE;
    rec.iTaskId = 41;
    rec.bRemove = true;
    // Given a source, create copies the record on the heap; destroy with the same id frees it.
    void* copy = QMetaType::create(id, &rec);
    ASSERT_NE(nullptr, copy);
    // The literal 2 also pins the number behind PUBLISH_PAUSE.
    EXPECT_EQ(2, static_cast<STTASKINFO*>(copy)->iState);
    EXPECT_EQ(41, static_cast<STTASKINFO*>(copy)->iTaskId);
    EXPECT_TRUE(static_cast<STTASKINFO*>(copy)->bRemove);
    QMetaType::destroy(id, copy);
    // Without a source, create builds a default record.
    void* zero = QMetaType::create(id, nullptr);
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ(0, static_cast<STTASKINFO*>(zero)->iState);
    EXPECT_EQ(0, static_cast<STTASKINFO*>(zero)->iTaskId);
    EXPECT_FALSE(static_cast<STTASKINFO*>(zero)->bRemove);
    QMetaType::destroy(id, zero);
}

} // namespace
