// The remote settings component: its start-up, the fetch report's handler, the values it keeps.
#include "tests/popups/popups_fixture.h"

namespace tarn::test {
namespace {

using game::RemoteConfigurationSetting;
using remote::FetchStatus;

// logged() compares whole lines for equality, so these three texts must match what the component
// writes, character for character.
const char* kRemoteLine = "Using remote configuration values.";
const char* kCachedLine = "Using cached configuration values.";
const char* kDefaultLine = "Using default configuration values.";

class RemoteConfig : public PopUpTest {
 protected:
  // The component is created inside the builder given to startFixture, after SetUp has provided
  // the fake. A test that needs another service, a failure or a held answer must arrange it before
  // calling this, because start-up asks the core straight away.
  void startComponent() {
    startFixture([] { Objects::Create("RemoteConfigurationSetting").AddComponent<RemoteConfigurationSetting>(); });
  }
};

TEST_F(RemoteConfig, BeforeTheFirstReportAReaderSeesFalseAndEighty) {
  startComponent();
  RemoteConfigurationSetting* rc = remoteConfig();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(RemoteConfigurationSetting::instance.get(), rc);
  // Start-up asked the core and returned: the fetch waits for the core's answer in a later frame.
  EXPECT_EQ(fake->starts, 1);
  // FakeRemote::start posts its answer to the main-thread queue even when nothing holds it back,
  // so no fetch can have happened before a frame runs.
  EXPECT_EQ(fake->fetches, 0);
  EXPECT_FALSE(rc->InGameAd);
  EXPECT_EQ(rc->adinterval, 80.0f);
  frames(3);
  EXPECT_EQ(logged("Services started successfully.", LogLevel::Info), 1);
  EXPECT_EQ(fake->fetches, 1);
  EXPECT_EQ(fake->handlers(), 1u);
  EXPECT_FALSE(rc->InGameAd);
  EXPECT_EQ(rc->adinterval, 80.0f);
  // Sixty idle frames would expose a component that asks the core or fetches again from its
  // per-frame work.
  frames(60);
  EXPECT_EQ(fake->starts, 1) << "one start-up per component";
  EXPECT_EQ(fake->fetches, 1);
}

// One fetch report and what must follow from it. The values replace the fake's whole map, so a key
// left out makes the getter return whatever fallback the component passes.
struct ReportCase {
  const char* name;
  int origin;
  FetchStatus status;
  std::map<std::string, FakeRemote::Setting, std::less<>> values;
  bool inGameAd;
  float adinterval;
  // Expected "InterInterval" preference: 0 when InterAdinterval reads true, 1 when it is false,
  // missing or of another type.
  int interInterval;
  const char* originLine;  ///< nullptr: none of the three
  const char* someKey;
};

class RemoteReports : public RemoteConfig, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RemoteReports, AreAppliedWhateverTheirOriginOrStatus) {
  const ReportCase& c = GetParam();
  // 7 is neither of the two values the handler stores, so the later check also proves that the
  // handler wrote the preference.
  PlayerPrefs::SetInt("InterInterval", 7);
  startComponent();
  frames(2);
  // report() only queues the delivery. The handler reads the values when the next frame runs it,
  // so they have to be in place before that frame.
  fake->values = c.values;
  fake->report(c.origin, c.status);
  frames(1);
  RemoteConfigurationSetting* rc = remoteConfig();
  EXPECT_EQ(rc->InGameAd, c.inGameAd);
  EXPECT_EQ(rc->adinterval, c.adinterval);
  EXPECT_EQ(PlayerPrefs::GetInt("InterInterval"), c.interInterval);
  // Each line is counted once if it is the expected one and zero times otherwise. A null
  // originLine short-circuits the condition before the string comparison, so all three counts must
  // then be 0.
  for (const char* line : {kRemoteLine, kCachedLine, kDefaultLine})
    EXPECT_EQ(logged(line), c.originLine && std::string(line) == c.originLine ? 1 : 0) << line;
  EXPECT_EQ(logged(std::string("Fetched value for 'someKey': ") + c.someKey), 1);
}

// Origins 2, 1 and 0 select the remote, cached and default lines; 3 and -1 select none, yet their
// values are still applied. A report without an interval gives 0, not the initial 80, because the
// handler overwrites the field with its own fallback. The row's name becomes the test's suffix, so
// it must be unique and a valid identifier part.
INSTANTIATE_TEST_SUITE_P(
    Reports, RemoteReports,
    ::testing::Values(
        ReportCase{"RemoteWithEveryKey", 2, FetchStatus::Success,
                   {{"InGameAd", true}, {"InGameAdInterval", 45.5f}, {"InterAdinterval", true}, {"someKey", std::string("remote")}},
                   true, 45.5f, 0, kRemoteLine, "remote"},
        ReportCase{"OnWithoutAnIntervalGivesZero", 2, FetchStatus::Success, {{"InGameAd", true}}, true, 0.0f, 1, kRemoteLine,
                   "defaultValue"},
        ReportCase{"CachedInterFalseGivesOne", 1, FetchStatus::Success, {{"InterAdinterval", false}, {"InGameAdInterval", 60.0f}},
                   false, 60.0f, 1, kCachedLine, "defaultValue"},
        ReportCase{"DefaultsWithNothing", 0, FetchStatus::Success, {}, false, 0.0f, 1, kDefaultLine, "defaultValue"},
        ReportCase{"FailedFetchIsAppliedAlike", 1, FetchStatus::Failure, {{"InGameAd", true}, {"InGameAdInterval", 12.0f}}, true,
                   12.0f, 1, kCachedLine, "defaultValue"},
        // Wrong types read as missing.
        ReportCase{"WrongTypesReadAsMissing", 2, FetchStatus::Success,
                   {{"InGameAd", std::string("yes")}, {"InGameAdInterval", true}, {"InterAdinterval", 1.0f}, {"someKey", 3.0f}},
                   false, 0.0f, 1, kRemoteLine, "defaultValue"},
        ReportCase{"OriginAboveTwoLogsNoOriginLine", 3, FetchStatus::Success, {{"InGameAd", true}, {"InGameAdInterval", 30.0f}},
                   true, 30.0f, 1, nullptr, "defaultValue"},
        ReportCase{"NegativeOriginLogsNoOriginLine", -1, FetchStatus::Success, {{"InterAdinterval", true}}, false, 0.0f, 0,
                   nullptr, "defaultValue"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteConfig, EachReportOverwritesBothFields) {
  startComponent();
  frames(2);
  fake->values = {{"InGameAd", true}, {"InGameAdInterval", 25.0f}};
  fake->report(2);
  frames(1);
  EXPECT_TRUE(remoteConfig()->InGameAd);
  EXPECT_EQ(remoteConfig()->adinterval, 25.0f);
  // With the map empty, the second report must take the fields from true and 25 to false and 0.
  // Neither the last values nor the initial 80 survive. Both reports lack someKey, hence two
  // fallback lines.
  fake->values.clear();
  fake->report(1);
  frames(1);
  EXPECT_FALSE(remoteConfig()->InGameAd);
  EXPECT_EQ(remoteConfig()->adinterval, 0.0f);
  EXPECT_EQ(logged("Fetched value for 'someKey': defaultValue"), 2);
}

TEST_F(RemoteConfig, AFailedCoreStartIsLoggedAndTheFetchStillHappens) {
  // Set before start-up, because answerCore copies the failure into the posted call at the moment
  // of posting.
  fake->coreFailure = "the network stack is down";
  startComponent();
  frames(2);
  EXPECT_EQ(logged("Services failed to start: the network stack is down", LogLevel::Error), 1);
  EXPECT_EQ(logged("Services started successfully."), 0);
  EXPECT_EQ(fake->fetches, 1);
  fake->values = {{"InGameAd", true}, {"InGameAdInterval", 5.0f}};
  fake->report(2);
  frames(1);
  EXPECT_TRUE(remoteConfig()->InGameAd);
  EXPECT_EQ(remoteConfig()->adinterval, 5.0f);
}

TEST_F(RemoteConfig, WithoutACoreTheFetchStillHappens) {
  // Replaces the core that SetUp provided; the settings service stays, so there is still something
  // to fetch from.
  provide<remote::ServicesCore>(nullptr);
  startComponent();
  frames(1);
  EXPECT_EQ(logged("Services failed to start: no services core", LogLevel::Error), 1);
  EXPECT_EQ(fake->fetches, 1);
}

// The core is still there and answers, so the success line appears. Only the fetch is skipped, and
// with no report the fields keep false and 80.
TEST_F(RemoteConfig, WithoutTheServiceStartUpEndsAndTheFieldsKeepTheirValues) {
  provide<remote::RemoteSettings>(nullptr);
  startComponent();
  frames(2);
  EXPECT_EQ(logged("Services started successfully."), 1);
  EXPECT_EQ(fake->fetches, 0);
  EXPECT_FALSE(remoteConfig()->InGameAd);
  EXPECT_EQ(remoteConfig()->adinterval, 80.0f);
}

TEST_F(RemoteConfig, AReportReachesOnlyLiveComponents) {
  startComponent();
  frames(2);
  ASSERT_EQ(fake->handlers(), 1u);
  // After the next frame the component is gone and its subscription has erased the handler from
  // the fake's map. The report that follows has origin 2, which would log the remote line if a
  // handler were left.
  Objects::Destroy(&remoteConfig()->gameObject());
  frames(1);
  EXPECT_EQ(fake->handlers(), 0u);
  fake->report(2);
  frames(1);
  EXPECT_EQ(logged("Using remote configuration values."), 0);
}

TEST_F(RemoteConfig, TheCoreAnsweringAfterTheComponentWentIsDropped) {
  // Holding the answer lets the component die first. The kept callback is then posted and still
  // runs, so it has to notice by itself that its component is gone, and neither log nor fetch.
  fake->holdCoreAnswer = true;
  startComponent();
  Objects::Destroy(&remoteConfig()->gameObject());
  frames(1);
  fake->answerCore();
  frames(2);
  EXPECT_EQ(logged("Services started successfully."), 0);
  EXPECT_EQ(fake->fetches, 0);
}

TEST_F(RemoteConfig, EveryPlaySceneCarriesOneThatTheManagerFinds) {
  for (const char* scene : {"GamePlay_Digging", "Tarnwick Cave Environment"}) {
    start(scene);
    EXPECT_EQ(FindObjectsOfType<RemoteConfigurationSetting>(true).size(), 1u) << scene;
    EXPECT_EQ(gm().remoteConfig.get(), remoteConfig()) << scene;
  }
}

}  // namespace
}  // namespace tarn::test
