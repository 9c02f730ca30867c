#include "app/desktop/overlays.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/desktop/input.h"
#include "services/ads/simulated_ads_sdk.h"
#include "services/consent/consent_platform.h"

namespace tarn::desktop {

void drawHelpOverlay(bool& open) {
  if (!open) return;
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(0.96f);
  if (ImGui::Begin("Keys", &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
      for (const auto& [key, what] : helpRows()) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(key.c_str());
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(what.c_str());
      }
      ImGui::EndTable();
    }
  }
  ImGui::End();
}

bool drawAdvertOverlay(ads::SimulatedAdsSdk* sdk) {
  if (!sdk) return false;
  ads::AdShowingState s = sdk->showing();
  if (!s.onScreen) return false;
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(18, 20, 28, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##advert", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.45f);
  const float r = std::min(io.DisplaySize.x, io.DisplaySize.y) * 0.18f;
  dl->AddCircleFilled(c, r, IM_COL32(250, 190, 40, 255), 64);
  const char* title = "Rewarded advert";
  ImVec2 ts = ImGui::CalcTextSize(title);
  dl->AddText(ImVec2(c.x - ts.x * 0.5f, c.y - r - ts.y * 3), IM_COL32_WHITE, title);
  char buf[96];
  bool done = s.rewardEarned || s.secondsLeft <= 0.0;
  if (done)
    std::snprintf(buf, sizeof buf, "Reward earned");
  else
    std::snprintf(buf, sizeof buf, "Reward in %d s", int(std::ceil(s.secondsLeft)));
  ts = ImGui::CalcTextSize(buf);
  dl->AddText(nullptr, ImGui::GetFontSize() * 2.0f, ImVec2(c.x - ts.x, c.y - ts.y), IM_COL32(20, 20, 20, 255), buf);
  // Closing before the countdown ends forfeits the reward; after it, closing collects it.
  const char* closeLabel = done ? "Close  X" : "Skip  X";
  const ImVec2 closeSize(ImGui::CalcTextSize("Close  X").x + ImGui::GetFontSize() * 1.5f, ImGui::GetFontSize() * 2.0f);
  ImGui::SetCursorPos(ImVec2(io.DisplaySize.x - closeSize.x - 20, 20));
  if (ImGui::Button(closeLabel, closeSize)) {
    if (done) sdk->watch();
    else sdk->close();
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  return true;
}

bool drawConsentOverlay(consent::DesktopConsentPlatform* platform) {
  if (!platform || !platform->formOnScreen()) return false;
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 170));
  ImGui::Begin("##consentBackdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowFocus();
  ImGui::Begin("Your privacy", nullptr,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted("This game shows adverts. May our advertising partners use data");
  ImGui::TextUnformatted("from this device to personalise the adverts you see?");
  ImGui::Spacing();
  // Both answers the same size, wide enough for the longer one in the window's font.
  const ImVec2 answer(ImGui::CalcTextSize("Do not consent").x + ImGui::GetFontSize() * 2.0f, ImGui::GetFontSize() * 2.0f);
  if (ImGui::Button("Consent", answer)) platform->accept();
  ImGui::SameLine();
  if (ImGui::Button("Do not consent", answer)) platform->decline();
  ImGui::End();
  return true;
}

void drawNotice(const std::string& text, float secondsLeft) {
  if (secondsLeft <= 0 || text.empty()) return;
  ImGuiIO& io = ImGui::GetIO();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // A long line (a path in it) wraps inside the window instead of running off its sides.
  const float wrap = std::max(io.DisplaySize.x * 0.8f, 100.0f);
  ImVec2 ts = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
  ImVec2 p(io.DisplaySize.x * 0.5f - ts.x * 0.5f, io.DisplaySize.y - ts.y - 24);
  // Fades out over its last moments; until then near-opaque, so it reads over any scene.
  const float k = std::min(1.0f, secondsLeft / 0.3f);
  dl->AddRectFilled(ImVec2(p.x - 12, p.y - 8), ImVec2(p.x + ts.x + 12, p.y + ts.y + 8), IM_COL32(10, 10, 14, int(k * 235)), 8);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), p, IM_COL32(255, 255, 255, int(k * 255)), text.c_str(), nullptr,
              wrap);
}

}  // namespace tarn::desktop
