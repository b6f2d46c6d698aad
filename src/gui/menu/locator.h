// The locator: a dialog that keeps the scale of its size against the 1024 x
// 768 screen the menus are laid out on, recomputed whenever its size
// changes, so that its children can be placed and sized in reference pixels
// (1.0 each until it is sized).
#pragma once

template <class T>
class eLocator : public T {
 public:
  void OnSize() override {
    T::OnSize();
    UpdateScales();
  }

  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }

 protected:
  void UpdateScales() {
    scaleX_ = static_cast<float>(this->GetSize().x) * (1.0f / 1024.0f);
    scaleY_ = static_cast<float>(this->GetSize().y) * (1.0f / 768.0f);
  }

 private:
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
};
